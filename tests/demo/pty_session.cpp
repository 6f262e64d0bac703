/*
 * Runs the demo as a child process on a pseudo-terminal and plays the person at it. The
 * constructor forks the child; Type writes to the master end, and ReadSome takes the output from
 * it through Filter into text_. Expect and ExpectNext search text_ from matched_ on and move that
 * mark past what they found, so the order of calls follows the order of the output. The waiting
 * methods keep reading, since a demo whose output nobody takes would block.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace demo_test {
namespace {

using Clock = std::chrono::steady_clock;

// The demo's environment: this one without a display, so that no window
// opens, and with only the terminal type telling what the terminal can do.
std::vector<std::string> DemoEnvironment(const std::string& term) {
  static const char* const kDropped[] = {"DISPLAY",
                                         "WAYLAND_DISPLAY",
                                         "TERM",
                                         "LINES",
                                         "COLUMNS",
                                         "COLORTERM",
                                         "TERM_PROGRAM",
                                         "TERM_PROGRAM_VERSION",
                                         "KITTY_WINDOW_ID",
                                         "VTE_VERSION",
                                         "WT_SESSION",
                                         "KONSOLE_VERSION",
                                         "TMUX",
                                         "STY"};
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    const std::string name = variable.substr(0, variable.find('='));
    if (std::find(std::begin(kDropped), std::end(kDropped), name) != std::end(kDropped)) continue;
    variables.push_back(variable);
  }
  variables.push_back("TERM=" + term);
  return variables;
}

// Shows control characters of a transcript in a failure message.
std::string Visible(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c == '\n') {
      shown += "\\n\n";
    } else if (c < 0x20 || c == 0x7f) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", c);
      shown += code;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

std::string Tail(const std::string& text) {
  constexpr std::size_t kShown = 3000;
  return text.size() <= kShown ? text : "..." + text.substr(text.size() - kShown);
}

[[noreturn]] void ExecDemo(const char* const* argv, const char* const* envp) {
  execve(argv[0], const_cast<char* const*>(argv), const_cast<char* const*>(envp));
  // Reached when execve fails. _exit leaves out the exit handlers and buffered output that the
  // fork copied from the test.
  _exit(127);
}

// The leader of a session, as a shell: puts the demo in a process group of
// its own in the foreground, tells the test its pid and waits for it.
[[noreturn]] void RunAsJob(const char* const* argv, const char* const* envp, int report) {
  const pid_t demo = fork();
  if (demo == 0) {
    // Parent and child both set the group, so it exists whichever of them runs first.
    setpgid(0, 0);
    sigset_t ttou, old;
    sigemptyset(&ttou);
    // The new group is still in the background, and tcsetpgrp from there raises SIGTTOU, which
    // would stop the process. The old mask comes back before the exec, as the demo would inherit a
    // blocked signal.
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    tcsetpgrp(STDOUT_FILENO, getpid());
    sigprocmask(SIG_SETMASK, &old, nullptr);
    close(report);
    ExecDemo(argv, envp);
  }
  setpgid(demo, demo);
  (void)!write(report, &demo, sizeof demo);
  close(report);
  int status = 0;
  while (waitpid(demo, &status, 0) < 0 && errno == EINTR) {
  }
  // As shells do, a death by signal becomes 128 plus its number: signal 9 gives 137.
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

}  // namespace

PtySession::PtySession(const SessionOptions& options) {
  winsize size{};
  size.ws_row = options.rows;
  size.ws_col = options.columns;
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return;
  }
  // ReadSome reads until there is nothing left and Type writes until the terminal is full; on a
  // blocking descriptor either would hang there.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  tcgetattr(slave_, &before_);

  int input = -1;
  if (options.input == StandardInput::kDevNull) {
    input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  } else if (options.input == StandardInput::kPipe) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
      (void)!write(ends[1], options.piped_input.data(), options.piped_input.size());
      // With the write end closed, the demo meets the end of input right after the piped text. The
      // text is written before anyone reads, so it must fit in the pipe's buffer.
      close(ends[1]);
      input = ends[0];
    }
  }
  int report[2] = {-1, -1};
  if (options.as_job && pipe2(report, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";

  // Everything the child needs is made before the fork.
  const std::vector<std::string> variables = DemoEnvironment(options.term);
  std::vector<const char*> envp;
  for (const std::string& v : variables) envp.push_back(v.c_str());
  envp.push_back(nullptr);
  const char* argv[] = {LUMITRAX_BINARY, nullptr};

  child_ = fork();
  if (child_ == 0) {
    close(master_);
    fcntl(slave_, F_SETFD, 0);
    // Starts a new session with the terminal as its controlling one and as standard input, output
    // and error. Another input must therefore be put in place after this.
    login_tty(slave_);
    if (input >= 0) dup2(input, STDIN_FILENO);
    if (chdir(options.directory.c_str()) != 0) _exit(126);
    // The child is already inside, so removing the directory leaves it with a working directory
    // that no longer exists.
    if (options.remove_directory && rmdir(options.directory.c_str()) != 0) _exit(126);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // A signal mask survives the exec, so whatever the test blocks is cleared here.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.as_job) {
      close(report[0]);
      RunAsJob(argv, envp.data(), report[1]);
    }
    ExecDemo(argv, envp.data());
  }
  if (input >= 0) close(input);
  demo_pid_ = child_;
  if (options.as_job) {
    // Without the write end here, a leader that dies early ends the pipe: the read comes back
    // short at once instead of the poll running out.
    close(report[1]);
    pollfd ready{report[0], POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(kPatience.count())) != 1 ||
        read(report[0], &demo_pid_, sizeof demo_pid_) != sizeof demo_pid_)
      ADD_FAILURE() << "the job's leader did not report the demo's pid";
    close(report[0]);
  }
}

PtySession::~PtySession() {
  // After reaping, the pids may belong to other processes and are left alone. For a job both are
  // killed, as the leader's death would not surely end the demo.
  if (child_ > 0 && !reaped_) {
    kill(demo_pid_, SIGKILL);
    kill(child_, SIGKILL);
    Reap(true);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

termios PtySession::Settings() const {
  termios settings{};
  tcgetattr(slave_, &settings);
  return settings;
}

void PtySession::Type(const std::string& bytes) {
  std::size_t sent = 0;
  const auto deadline = Clock::now() + kPatience;
  while (sent < bytes.size() && Clock::now() < deadline) {
    const ssize_t n = write(master_, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      break;
    } else {
      ReadSome(milliseconds(5));  // the demo may be waiting for us to read
    }
  }
  if (sent < bytes.size()) ADD_FAILURE() << "could not type " << Visible(bytes);
}

void PtySession::Pump(milliseconds duration) {
  const auto deadline = Clock::now() + duration;
  while (Clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    // The time left can round down to 0 ms, which would make poll return at once and the loop
    // spin.
    if (!ReadSome(std::max(left, milliseconds(1)))) return;
  }
}

// A timeout counts as true: false means that the terminal has no more to give and this call read
// nothing.
bool PtySession::ReadSome(milliseconds wait) {
  pollfd ready{master_, POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return true;
  char buffer[65536];
  bool any = false;
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      Filter(buffer, static_cast<std::size_t>(n));
      any = true;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    return any;  // EIO: nothing will come any more
  }
}

// Keeps the text and drops what only moves or paints: CSI sequences, the
// string sequences (OSC, DCS, APC: terminal graphics travel in these),
// two- and three-byte escapes, and carriage returns.
void PtySession::Filter(const char* bytes, std::size_t size) {
  // filter_ outlives the call, because a sequence may be split between two reads. ESC [ 3 1 m X
  // leaves just X, however it is cut.
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    switch (filter_) {
      case FilterState::kText:
        if (c == 0x1b)
          filter_ = FilterState::kEscape;
        else if (c != '\r')
          text_ += static_cast<char>(c);
        break;
      case FilterState::kEscape:
        if (c == '[')
          filter_ = FilterState::kControl;
        else if (c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X')
          filter_ = FilterState::kString;
        else if (std::strchr("()*+#%", c) != nullptr && c != 0)
          filter_ = FilterState::kEscapeArgument;
        else
          filter_ = FilterState::kText;
        break;
      case FilterState::kEscapeArgument:
        filter_ = FilterState::kText;
        break;
      case FilterState::kControl:
        // Bytes from 0x20 to 0x3f are parameters and go on; the first one outside ends the
        // sequence, as A does in ESC [ 1 ; 2 A.
        if (c < 0x20 || c > 0x3f) filter_ = FilterState::kText;
        break;
      case FilterState::kString:
        if (c == 0x07)
          filter_ = FilterState::kText;
        else if (c == 0x1b)
          filter_ = FilterState::kStringEscape;
        break;
      case FilterState::kStringEscape:
        filter_ = c == '\\' ? FilterState::kText : FilterState::kString;
        break;
    }
  }
}

bool PtySession::Expect(const std::string& text, milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  for (;;) {
    const std::size_t at = text_.find(text, matched_);
    if (at != std::string::npos) {
      matched_ = at + text.size();
      return true;
    }
    if (!MoreMayCome(deadline)) break;
  }
  ADD_FAILURE() << "expected the demo to print\n"
                << Visible(text) << "\nafter\n"
                << Visible(Tail(text_.substr(0, matched_))) << "\nbut it went on with\n"
                << Visible(Tail(Unmatched()));
  return false;
}

bool PtySession::ExpectNext(const std::string& text, milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  // Waits while what has arrived is a beginning of the text. For "abc", a lone "ab" waits on, but
  // "ax" fails at once without using up the patience.
  while (text_.size() < matched_ + text.size() &&
         text_.compare(matched_, std::string::npos, text, 0, text_.size() - matched_) == 0) {
    if (!MoreMayCome(deadline)) break;
  }
  if (text_.compare(matched_, text.size(), text) == 0) {
    matched_ += text.size();
    return true;
  }
  ADD_FAILURE() << "expected the demo to print next\n"
                << Visible(text) << "\nafter\n"
                << Visible(Tail(text_.substr(0, matched_))) << "\nbut it printed\n"
                << Visible(Tail(Unmatched()));
  return false;
}

bool PtySession::Reap(bool block) {
  if (reaped_ || child_ <= 0) return reaped_;
  int status = 0;
  pid_t got;
  while ((got = waitpid(child_, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
  }
  if (got != child_) return false;
  reaped_ = true;
  status_.exited = WIFEXITED(status);
  status_.code = status_.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return true;
}

std::optional<ExitStatus> PtySession::WaitForExit(milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  while (!Reap(false)) {
    if (Clock::now() >= deadline) {
      ADD_FAILURE() << "the demo did not end; its output so far:\n" << Visible(Tail(text_));
      kill(demo_pid_, SIGKILL);
      kill(child_, SIGKILL);
      Reap(true);
      return std::nullopt;
    }
    ReadSome(milliseconds(10));
  }
  Drain();
  return status_;
}

// What the demo printed last may still be on its way after it has ended.
void PtySession::Drain() {
  // The slave end is held open here, so the demo's exit does not close the terminal; the output
  // counts as finished once nothing is waiting.
  while (ReadSome(milliseconds(20)) && OutputWaiting()) {
  }
  ReadSome(milliseconds(20));
  drained_ = true;
}

bool PtySession::MoreMayCome(Clock::time_point deadline) {
  if (drained_) return false;
  // Once drained_ is set, the next call returns false, so Expect gets exactly one look at the
  // final text.
  if (Reap(false)) {
    Drain();
    return true;  // one more look at the text
  }
  if (Clock::now() >= deadline) return false;
  ReadSome(milliseconds(20));
  return true;
}

bool PtySession::OutputWaiting() const {
  int waiting = 0;
  return ioctl(master_, FIONREAD, &waiting) == 0 && waiting > 0;
}

bool PtySession::DemoStopped() const {
  std::ifstream stat("/proc/" + std::to_string(demo_pid_) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The program name stands in parentheses and may hold a parenthesis itself, so the last one is
  // sought. The state letter follows after a space; T is a stopped process.
  const std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'T';
}

std::string PtySession::UnreadInput() {
  termios raw = Settings();
  raw.c_lflag &= ~(ICANON | ECHO);
  // With both at 0 a read returns at once when nothing is there. Leaving line mode makes bytes
  // without a newline readable, and TCSANOW keeps what is waiting, where TCSAFLUSH would discard
  // it. The terminal stays in this mode afterwards.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(slave_, TCSANOW, &raw);
  std::string unread;
  char buffer[256];
  ssize_t n;
  while ((n = read(slave_, buffer, sizeof buffer)) > 0) unread.append(buffer, n);
  return unread;
}

}  // namespace demo_test
