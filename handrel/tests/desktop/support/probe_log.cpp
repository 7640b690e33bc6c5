#include "probe_log.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace handrel::testing {

using Clock = std::chrono::steady_clock;

ProbeLog::ProbeLog(const std::string& script, const std::vector<std::string>& arguments) {
  char path[] = "/tmp/handrel-input-probe-XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) ::close(fd);
  log_ = path;
  std::vector<std::string> argv = {"/usr/bin/python3", HANDREL_DESKTOP_APPS "/" + script, log_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  app_ = std::make_unique<DesktopApp>(argv);
}

ProbeLog::~ProbeLog() {
  app_.reset();
  std::remove(log_.c_str());
}

bool ProbeLog::ready() {
  auto record = waitFor([](const Json& r) { return r["event"] == "ready"; }, 60);
  if (!record) return false;
  if (record->contains("pad")) {
    const Json& pad = (*record)["pad"];
    pad_ = {pad[0].get<double>(), pad[1].get<double>(), pad[2].get<double>(), pad[3].get<double>()};
  }
  return true;
}

Json ProbeLog::at(double fx, double fy) const {
  return Json{{"x", pad_.x + pad_.width * fx}, {"y", pad_.y + pad_.height * fy}};
}

std::vector<Json> ProbeLog::records() const {
  std::vector<Json> out;
  std::ifstream in(log_);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(Json::parse(line));
  return out;
}

std::vector<Json> ProbeLog::records(const std::string& event) const {
  std::vector<Json> out;
  for (Json& r : records())
    if (r["event"] == event) out.push_back(std::move(r));
  return out;
}

std::optional<Json> ProbeLog::waitFor(const std::function<bool(const Json&)>& match, double seconds) const {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  do {
    for (const Json& r : records())
      if (match(r)) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < deadline);
  return std::nullopt;
}

std::string ProbeLog::waitForText(const std::string& text, double seconds) const {
  auto found = waitFor([&](const Json& r) { return r["event"] == "text" && r["text"] == text; }, seconds);
  if (found) return text;
  auto texts = records("text");
  return texts.empty() ? "" : texts.back()["text"].get<std::string>();
}

void ProbeLog::clear() const { std::ofstream(log_, std::ios::trunc); }

}  // namespace handrel::testing
