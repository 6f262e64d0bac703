#pragma once
// Runs the demo on a pseudo-terminal of its own and talks to it as a person
// at the keyboard would.
//
// The test keeps the terminal's slave side open as well, so that after the
// demo has ended it can still see the terminal's settings and whatever input
// was left unread. Everything the demo prints is kept as plain text: escape
// sequences (screen clears, terminal graphics) are dropped and "\r" removed,
// so "\n" ends every line. Every wait has a deadline; a demo that hangs fails
// the test instead of hanging it.
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>

namespace demo_test {

using std::chrono::milliseconds;

// How long any one wait may take before the demo counts as hung.
inline constexpr milliseconds kPatience{10000};

// A terminal type that can show pictures.
inline constexpr const char* kPicturesTerm = "xterm-256color";

enum class StandardInput {
  kTerminal,  // the pseudo-terminal, as in a real session
  kDevNull,   // at its end from the start
  kPipe,      // the bytes of piped_input, then its end
};

struct SessionOptions {
  std::string directory;     // where the demo runs
  unsigned short rows = 24;  // the terminal's size
  unsigned short columns = 80;
  StandardInput input = StandardInput::kTerminal;
  std::string piped_input;
  // "dumb" draws nothing during the animation; a capable type such as
  // kPicturesTerm makes the demo draw its frames in the terminal.
  std::string term = "dumb";
  // Starts the demo as a job in the foreground of a session whose leader
  // waits for it, as a shell would, so that Ctrl+Z really stops it.
  bool as_job = false;
  // Removes the directory once the demo is in it: a current directory that
  // cannot be listed.
  bool remove_directory = false;
};

struct ExitStatus {
  bool exited = false;  // ended by exit(); else killed by a signal
  int code = 0;         // the exit code, or the signal
};

class PtySession {
 public:
  explicit PtySession(const SessionOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // The terminal's settings as they were before the demo started.
  const termios& settings_before() const { return before_; }
  termios Settings() const;

  // Sends bytes as typed on the keyboard.
  void Type(const std::string& bytes);
  // Keeps reading the demo's output for a while.
  void Pump(milliseconds duration);

  // Waits until text appears after what was already matched and moves past
  // it. False, with the output so far in the test log, on timeout.
  bool Expect(const std::string& text, milliseconds patience = kPatience);
  // Like Expect, but the text must follow what was matched immediately.
  bool ExpectNext(const std::string& text, milliseconds patience = kPatience);

  // Everything printed so far, as plain text.
  const std::string& text() const { return text_; }
  // The plain text since the last match.
  std::string Unmatched() const { return text_.substr(matched_); }

  // Waits for the demo to end; empty (and the demo killed) on timeout.
  std::optional<ExitStatus> WaitForExit(milliseconds patience = kPatience);
  // The pid to send signals to: the demo itself (not the job's leader).
  pid_t demo_pid() const { return demo_pid_; }
  // True while the demo is stopped (Ctrl+Z).
  bool DemoStopped() const;

  // After the demo has ended: the bytes typed that it never read.
  std::string UnreadInput();

 private:
  // Reads whatever output arrives within the time; false once it has ended.
  bool ReadSome(milliseconds wait);
  void Filter(const char* bytes, std::size_t size);
  bool Reap(bool block);
  bool OutputWaiting() const;
  void Drain();
  // Reads on; false once the demo has ended and all it printed is read, or
  // at the deadline.
  bool MoreMayCome(std::chrono::steady_clock::time_point deadline);

  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;  // the demo, or the job's leader
  pid_t demo_pid_ = -1;
  bool reaped_ = false;
  bool drained_ = false;
  ExitStatus status_;
  termios before_{};
  std::string text_;
  std::size_t matched_ = 0;
  enum class FilterState { kText, kEscape, kEscapeArgument, kControl, kString, kStringEscape };
  FilterState filter_ = FilterState::kText;
};

}  // namespace demo_test
