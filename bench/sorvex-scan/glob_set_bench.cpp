// Matches 1,000,000 generated relative paths against a set of 50 glob
// patterns and prints the CPU time per path.
#include <time.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "scanner/glob_pattern.h"
#include "scanner/glob_set.h"

// Each pattern is compiled on its own and the whole path list is built in memory before one
// GlobSet sees an untimed pass and then a timed one, so neither compiling nor generating falls
// inside the measured span. The untimed pass uses the first 10,000 of the same paths. The result
// is one JSON line on standard output; a pattern that does not compile ends the run with status 1
// and its error on standard error.
int main() {
  using namespace sorvex::scanner;
  const std::vector<std::string> patterns = {
      "**/node_modules/**", "**/.git/**", "**/*.pdf", "**/*.md", "**/*.txt", "**/*.docx", "**/*.{jpg,jpeg,png,gif}",
      "docs/**/*.md", "src/**/*.{ts,tsx}", "src/*/test_*.js", "**/[Bb]uild/**", "**/dist/**", "**/.cache/**",
      "**/*.min.js", "**/coverage/**", "**/*.log", "**/tmp/**", "**/*.bak", "**/~*", "**/.DS_Store",
      "**/Thumbs.db", "**/*.swp", "**/__pycache__/**", "**/*.pyc", "**/target/**", "**/.idea/**",
      "**/.vscode/**", "**/vendor/**", "proj?/mod1?/**", "**/part[0-4]/*.json", "**/*.{zip,tar,gz,7z}",
      "**/backup-*/**", "**/*.o", "**/*.so", "**/*.dylib", "**/*.class", "**/*.jar", "**/out/**",
      "**/.next/**", "**/.nuxt/**", "**/*.sqlite", "**/*.db", "**/secret*", "**/*.key", "**/*.pem",
      "**/private/**", "reports/20[0-9][0-9]/**", "**/*.{mp4,mov,avi}", "**/*.{mp3,wav}", "**/README*"};
  std::vector<Glob> globs;
  for (const std::string& p : patterns) {
    GlobCompileResult r = CompileGlob(p);
    if (!r.glob) {
      std::fprintf(stderr, "%s\n", r.error.c_str());
      return 1;
    }
    globs.push_back(*r.glob);
  }
  const char* names[] = {"proj", "mod", "part", "src", "docs", "lib", "node_modules", "build", "assets", "reports"};
  const char* exts[] = {"pdf", "md", "txt", "docx", "js", "json", "png", "ts", "css", "html", "log", "o"};
  // The fixed seed gives one build the same paths in every run, so its matched counts can be
  // compared between runs.
  std::mt19937 rng(42);
  std::vector<std::string> paths;
  paths.reserve(1000000);
  for (int i = 0; i < 1000000; ++i) {
    std::string p;
    // The remainder 0 to 5 gives one to six directories, each with a number from 0 to 39 after its
    // name, as in "proj3/mod12/file7.md".
    const int depth = 1 + static_cast<int>(rng() % 6);
    for (int d = 0; d < depth; ++d) p += std::string(names[rng() % 10]) + std::to_string(rng() % 40) + "/";
    p += "file" + std::to_string(rng() % 1000) + "." + exts[rng() % 12];
    paths.push_back(std::move(p));
  }
  GlobSet set(globs);
  size_t matched = 0;
  for (int i = 0; i < 10000; ++i) matched += set.Matches(paths[i]);  // warm the state cache
  // Drops the warm-up matches, so the printed count covers the timed pass alone.
  matched = 0;
  // Thread CPU time: the figure holds on a machine shared with other work.
  const auto cpu_now = [] {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // A double holds whole nanoseconds exactly up to 2^53, about 104 days of CPU time.
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
  };
  const double t0 = cpu_now();
  for (const std::string& p : paths) matched += set.Matches(p);
  const double t1 = cpu_now();
  size_t bytes = 0;
  // Summed after t1 to keep this loop out of the timing.
  for (const std::string& p : paths) bytes += p.size();
  const double ns = t1 - t0;
  std::printf("{\"patterns\": %zu, \"paths\": %zu, \"meanPathBytes\": %.1f, \"matched\": %zu, \"nsPerPath\": %.1f}\n",
              patterns.size(), paths.size(), static_cast<double>(bytes) / paths.size(), matched, ns / paths.size());
  return 0;
}
