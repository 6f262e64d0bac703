#pragma once
// A program the test talks to while it runs: on a pseudo-terminal of its
// own, typed at as a person at the keyboard would, or on plain pipes.
//
// Everything the program prints is kept twice: as the raw bytes (output(),
// searched with ReadUntil) and as plain text (text(), searched with Expect),
// where escape sequences (screen clears, terminal graphics) are dropped and
// "\r" removed, so "\n" ends every line. On a pseudo-terminal the test keeps
// the terminal's slave side open too, so that after the program has ended it
// can still see the terminal's settings and whatever input was left unread.
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "process.h"

namespace test_support {

enum class Terminal {
  kPseudoTerminal,  // standard input, output and error on one pseudo-terminal
  kPipes,           // input on a pipe the test types into; output and errors on another
};

enum class StandardInput {
  kTerminal,  // what Terminal gives
  kDevNull,   // at its end from the start
  kPipe,      // the bytes of piped_input, then its end
};

struct ProgramOptions {
  std::vector<std::string> argv{};  // argv[0] looked up in this process's PATH
  std::vector<std::string> env = TestEnvironment();
  std::string directory{};  // where it runs; empty: this process's
  Terminal terminal = Terminal::kPseudoTerminal;
  unsigned short columns = 80;  // the pseudo-terminal's size
  unsigned short rows = 24;
  StandardInput input = StandardInput::kTerminal;
  std::string piped_input{};
  // Runs the program as a job in the foreground of a session whose leader
  // waits for it, as a shell would, so that Ctrl+Z really stops it.
  bool as_job = false;
  // Removes the directory once the program is in it: a current directory
  // that cannot be listed.
  bool remove_directory = false;
};

class Program {
 public:
  explicit Program(const ProgramOptions& options);
  ~Program();  // kills the program if it still runs
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool ok() const { return child_ > 0; }
  // The pid to send signals to: the program itself (not a job's leader).
  pid_t pid() const { return pid_; }

  // Sends bytes as typed on the keyboard (or written to the input pipe).
  void Type(const std::string& bytes);
  // Ends the input pipe (Terminal::kPipes).
  void CloseInput();
  // Keeps reading the program's output for a while.
  void Pump(milliseconds duration);

  // Waits until text appears in the plain text after what was already
  // matched and moves past it. False, with the output so far in the test
  // log, on timeout.
  bool Expect(const std::string& text, milliseconds patience = kPatience);
  // Like Expect, but the text must follow what was matched immediately.
  bool ExpectNext(const std::string& text, milliseconds patience = kPatience);
  // Everything printed so far, as plain text, and the part since the last
  // match.
  const std::string& text() const { return text_; }
  std::string Unmatched() const { return text_.substr(matched_); }

  // Reads until the raw bytes hold `bytes` at or after `from`; where they
  // start, or npos at the deadline.
  std::size_t ReadUntil(const std::string& bytes, std::size_t from = 0,
                        milliseconds patience = kPatience);
  // Everything printed so far, byte for byte.
  const std::string& output() const { return output_; }

  // Still running? Reads what has arrived.
  bool Running();
  // True while the program is stopped (Ctrl+Z).
  bool Stopped() const;
  // Waits for the end and reads all it printed; empty (the program killed
  // and a failure added) at the deadline.
  std::optional<ExitStatus> WaitForExit(milliseconds patience = kPatience);

  // The pseudo-terminal's settings now and as they were before the start.
  termios Settings() const;
  const termios& settings_before() const { return before_; }
  // A new pseudo-terminal size; the foreground gets SIGWINCH.
  void Resize(unsigned short columns, unsigned short rows);
  // Sends a signal to the pseudo-terminal's foreground process group.
  void SignalForeground(int signal_number);
  // After the end: the bytes typed that nobody read.
  std::string UnreadInput();

 private:
  // Reads whatever output arrives within the time; false once it has ended.
  bool ReadSome(milliseconds wait);
  void Filter(const char* bytes, std::size_t size);
  bool Reap(bool block);
  void Kill();
  void Drain();
  bool MoreMayCome(std::chrono::steady_clock::time_point deadline);

  int output_fd_ = -1;  // the master side, or the output pipe
  int input_fd_ = -1;   // the master side, or the input pipe
  int slave_ = -1;
  pid_t child_ = -1;  // the program, or the job's leader
  pid_t pid_ = -1;
  bool reaped_ = false;
  bool drained_ = false;
  ExitStatus status_;
  termios before_{};
  std::string output_;
  std::string text_;
  std::size_t matched_ = 0;
  enum class FilterState { kText, kEscape, kEscapeArgument, kControl, kString, kStringEscape };
  FilterState filter_ = FilterState::kText;
};

}  // namespace test_support
