// The demonstration as a test: examples/demo-requests.jsonl through
// handrel-sim over examples/scenes/demo.json answers exactly as recorded in
// examples/demo-transcript.txt, and the excerpt the README shows is a cut of
// that record ("…" stands for the text left out). The simulated desktop runs
// on virtual time, so the record holds no varying times; the capture is
// written to a temporary file and the reply is compared with the recorded
// path put back. To record again after a deliberate change (the simulated
// part of the demonstration, up to its first blank line):
//   scripts/demo.sh | sed '/^$/,$d' > examples/demo-transcript.txt

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "wire_process.h"

namespace handrel::testing {
namespace {

constexpr const char* kRecordedCapturePath = "/tmp/handrel-demo-capture.png";
constexpr std::string_view kCut = "…";

std::vector<std::string> linesOf(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The transcript the program gives now, in the recorded form.
std::vector<std::string> runDemo() {
  char directory[] = "/tmp/handrel-golden-XXXXXX";
  EXPECT_NE(mkdtemp(directory), nullptr);
  const std::string capturePath = std::string(directory) + "/capture.png";
  WireProcess helper(std::string(HANDREL_EXAMPLES_DIR) + "/scenes/demo.json");
  std::vector<std::string> transcript;
  for (const std::string& line : linesOf(std::string(HANDREL_EXAMPLES_DIR) + "/demo-requests.jsonl")) {
    helper.write(replaced(line, kRecordedCapturePath, capturePath) + "\n");
    transcript.push_back("> " + line);
    transcript.push_back("< " + replaced(helper.readLine().value_or("<no reply>"), capturePath, kRecordedCapturePath));
  }
  EXPECT_EQ(helper.closeAndWait(), 0);
  std::remove(capturePath.c_str());
  rmdir(directory);
  return transcript;
}

// Whether `line` is `excerpt` with each "…" standing for any text.
bool isCutOf(const std::string& excerpt, const std::string& line) {
  std::vector<std::string> pieces;
  for (size_t from = 0;;) {
    const size_t cut = excerpt.find(kCut, from);
    pieces.push_back(excerpt.substr(from, cut == std::string::npos ? std::string::npos : cut - from));
    if (cut == std::string::npos) break;
    from = cut + kCut.size();
  }
  if (pieces.size() == 1) return excerpt == line;
  if (line.compare(0, pieces.front().size(), pieces.front()) != 0) return false;
  size_t at = pieces.front().size();
  for (size_t k = 1; k + 1 < pieces.size(); ++k) {
    at = line.find(pieces[k], at);
    if (at == std::string::npos) return false;
    at += pieces[k].size();
  }
  const std::string& last = pieces.back();
  return line.size() >= at + last.size() && line.compare(line.size() - last.size(), last.size(), last) == 0;
}

TEST(GoldenTranscript, TheDemoAnswersAsRecorded) {
  const std::vector<std::string> recorded = linesOf(std::string(HANDREL_EXAMPLES_DIR) + "/demo-transcript.txt");
  const std::vector<std::string> actual = runDemo();
  ASSERT_EQ(actual.size(), recorded.size());
  for (size_t k = 0; k < actual.size(); ++k) EXPECT_EQ(actual[k], recorded[k]) << "line " << k + 1;
}

TEST(GoldenTranscript, TheReadmeShowsCutsOfTheRecord) {
  const std::vector<std::string> recorded = linesOf(std::string(HANDREL_EXAMPLES_DIR) + "/demo-transcript.txt");
  std::map<std::string, std::string> replyTo;  // request line -> reply line
  for (size_t k = 0; k + 1 < recorded.size(); k += 2) replyTo[recorded[k]] = recorded[k + 1];

  // The excerpt: the first code block after the README names the record.
  std::vector<std::string> excerpt;
  bool named = false, inBlock = false;
  for (const std::string& line : linesOf(std::string(HANDREL_EXAMPLES_DIR) + "/../README.md")) {
    const bool fence = line.rfind("```", 0) == 0;
    if (inBlock && fence) break;
    if (inBlock) excerpt.push_back(line);
    if (named && fence) inBlock = true;
    if (line.find("examples/demo-transcript.txt") != std::string::npos) named = true;
  }

  int shown = 0;
  std::string request;
  for (const std::string& line : excerpt) {
    if (line.rfind("> ", 0) == 0) {
      request = line;
      EXPECT_TRUE(replyTo.count(request)) << "the README shows a request the demo does not send: " << line;
    } else if (line.rfind("< ", 0) == 0 && !request.empty() && replyTo.count(request)) {
      EXPECT_TRUE(isCutOf(line, replyTo[request])) << "README: " << line << "\nrecord: " << replyTo[request];
      ++shown;
      request.clear();
    }
  }
  EXPECT_GT(shown, 0) << "the README shows no transcript";
}

}  // namespace
}  // namespace handrel::testing
