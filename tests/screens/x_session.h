#pragma once
// A private X server for one test, and the programs the test runs on it.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace window_test {

// Xvfb on a display number of its own choosing, with one screen of the given
// size; stopped when this goes.
class XServer {
 public:
  XServer(int width, int height);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"
  const std::string& error() const { return error_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

// This process's environment without any display or terminal type, then
// DISPLAY=display and TERM=dumb.
std::vector<std::string> EnvironmentFor(const std::string& display);

struct CommandResult {
  int status = -1;  // exit status, or -1 when it did not end in time
  std::string output;
};

// Runs argv (looked up in PATH) with env, collects its standard output.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         std::chrono::milliseconds timeout);

// A program running with its standard input and output on pipes.
class Program {
 public:
  Program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& directory);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  void Write(const std::string& bytes);
  // Still running?
  bool Running();
  // Waits for the end; the exit status, or -1 if it did not end in time.
  // Collects everything it wrote.
  int Wait(std::chrono::milliseconds timeout);
  const std::string& output() const { return output_; }

 private:
  void Drain(int timeout_ms);

  pid_t pid_ = -1;
  int input_ = -1;
  int output_fd_ = -1;
  std::string output_;
  std::optional<int> status_;
};

// A screenshot in 8-bit red, green, blue, row by row.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// Decodes xwd's output for a 24- or 32-bit TrueColor window. Empty on
// anything else.
Image DecodeXwd(const std::string& bytes);

// Asks the window to close, as a window manager does when its close button
// is pressed (WM_DELETE_WINDOW).
bool AskWindowToClose(const std::string& display, unsigned long window);

}  // namespace window_test
