#pragma once
// A program on a pseudo-terminal of a given size, as if typed at.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace window_test {

class PtyProgram {
 public:
  // As a job: the program runs in a process group of its own in the
  // terminal's foreground, under a stand-in for a shell, so that Ctrl+Z
  // suspends it as it would at a prompt.
  PtyProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& directory, int columns, int rows, bool as_job = false);
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  bool ok() const { return pid_ > 0; }
  void Type(const std::string& bytes);
  // Reads what the program writes for this long.
  void ReadFor(std::chrono::milliseconds time);
  // Reads until `text` appears after `from` or the time is up; where it is.
  std::size_t ReadUntil(const std::string& text, std::size_t from,
                        std::chrono::milliseconds timeout);
  // A new terminal size; the program gets SIGWINCH.
  void Resize(int columns, int rows);
  // Sends a signal to the terminal's foreground process group.
  void SignalForeground(int signal_number);
  // Waits for the end: the exit status, 128 + signal, or -1 on time-out.
  int Wait(std::chrono::milliseconds timeout);
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
  std::optional<int> status_;
};

}  // namespace window_test
