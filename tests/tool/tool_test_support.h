#pragma once
// Running the real v10 command in a scratch folder, reading and writing its
// files, and V10 bytes, for the tool's tests.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "process.h"
#include "same_bytes.h"
#include "v10_bytes.h"

namespace v10_test {

struct RunResult {
  int status = -1;
  std::string out, err;
};

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::uint8_t> SlurpBytes(const std::filesystem::path& path) {
  const std::string s = Slurp(path);
  return {s.begin(), s.end()};
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

using test_support::SameBytes;
using test_support::ScratchDir;

// V10 files byte by byte.
using test_support::Bytes;
using test_support::Concat;
using test_support::Words;

// Runs build/v10 with the arguments in the scratch folder; captures both
// streams and the status (-1 when it had to be killed).
inline RunResult RunV10(const std::vector<std::string>& args,
                        const std::filesystem::path& scratch) {
  std::vector<std::string> argv = {V10_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  test_support::CommandOptions options;
  options.directory = scratch.string();
  // A large import under the sanitizers, on a machine running the whole
  // suite side by side, can take a minute; a tool that hangs still fails.
  options.patience = std::chrono::seconds(180);
  const test_support::CommandResult result = test_support::RunCommand(argv, options);
  return {result.ShellStatus(), result.out, result.err};
}

// The processes whose parent is `parent`, from /proc.
inline std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = Slurp(entry.path() / "stat");
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream fields(stat.substr(end + 1));
    char state = 0;
    long ppid = 0;
    if (fields >> state >> ppid && ppid == parent) children.push_back(std::stoi(name));
  }
  return children;
}

// True once the process has ended (gone, or a zombie) within the time.
inline bool GoneWithin(pid_t pid, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    const std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos || end + 2 >= stat.size() || stat[end + 2] == 'Z') return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace v10_test
