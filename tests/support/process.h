#pragma once
// Running the programs under test, for every end-to-end test.
//
// - TestEnvironment: this process's environment without a display or any
//   variable that says what the terminal is, then TERM (and DISPLAY).
// - RunCommand: a program run to its end with its output and errors kept
//   apart, input given up front, a deadline.
// - Program (program.h): a program the test talks to while it runs, on a
//   pseudo-terminal or on pipes.
// - XServer (x_server.h): a private Xvfb, screenshots and window requests.
// - ScratchDir: a fresh folder for one test.
//
// Every wait has a deadline: a program that hangs fails the test instead of
// hanging it, and is killed.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace test_support {

using std::chrono::milliseconds;

// How long any one wait may take before the program counts as hung.
inline constexpr milliseconds kPatience{10000};

// How a program ended: by exit() with a code, or killed by a signal.
struct ExitStatus {
  bool exited = false;
  int code = 0;  // the exit code, or the signal

  static ExitStatus Code(int code) { return {true, code}; }
  static ExitStatus Signal(int signal) { return {false, signal}; }
  // As a shell reports it in $?: the code, or 128 + the signal.
  int ShellStatus() const { return exited ? code : 128 + code; }
  bool operator==(const ExitStatus&) const = default;
};
void PrintTo(const ExitStatus& status, std::ostream* out);

// This process's environment without DISPLAY, WAYLAND_DISPLAY, XAUTHORITY,
// SDL_VIDEODRIVER and the variables that name a terminal or its size, then
// TERM=term and, when display is not empty, DISPLAY=display.
std::vector<std::string> TestEnvironment(const std::string& term = "dumb",
                                         const std::string& display = "");
// Sets NAME=value in env, replacing any NAME there is.
void SetVariable(std::vector<std::string>& env, const std::string& name, const std::string& value);

struct CommandOptions {
  std::vector<std::string> env = TestEnvironment();
  std::string directory{};  // empty: this process's
  std::string input{};      // the whole standard input
  // Where standard output goes, opened for writing (such as /dev/full);
  // empty: into CommandResult::out.
  std::string output_path{};
  milliseconds patience = std::chrono::seconds(60);
};

struct CommandResult {
  std::optional<ExitStatus> status;  // empty: killed at the deadline
  std::string out, err;
  // The status as a shell reports it, or -1 after the deadline.
  int ShellStatus() const { return status ? status->ShellStatus() : -1; }
};

// Runs argv (argv[0] looked up in this process's PATH) to its end.
CommandResult RunCommand(const std::vector<std::string>& argv, const CommandOptions& options = {});

// Shows control characters of a transcript in a failure message.
std::string Visible(const std::string& text);
// The end of a long transcript (its last few thousand bytes), shown with
// Visible: what a failure message should carry.
std::string Excerpt(const std::string& text);

// A fresh folder under the temporary directory, removed with everything in
// it when this goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
