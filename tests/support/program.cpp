/*
 * Runs a program on a pseudo-terminal or pipes while a test types to it, waits for text and
 * inspects its state. All output passes through ReadSome, which appends the raw bytes to output_
 * and lets Filter add the readable part to text_; Expect and ExpectNext move matched_ forward
 * through that text. Waiting calls keep reading, so the program does not stall on a full buffer.
 * child_ is the process to reap and pid_ the program itself, which differ when a job leader stands
 * between them. Once Reap has succeeded, Drain collects the last output and drained_ ends further
 * waiting.
 */
#include "program.h"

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

#include <gtest/gtest.h>

#include "exec.h"

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// The leader of a session, as a shell: puts the program in a process group
// of its own in the foreground, tells the test its pid, waits for it and
// ends as it did.
[[noreturn]] void RunAsJob(char* const* argv, char* const* envp, int report) {
  // The leader stays in its own process group and the job gets another, so that stopping or
  // interrupting the job from the terminal leaves the leader able to wait for it.
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    // A background process that calls tcsetpgrp is normally sent SIGTTOU and stopped. The old mask
    // returns once the foreground is taken.
    sigprocmask(SIG_BLOCK, &ttou, &old);  // taking the foreground from the background
    tcsetpgrp(STDOUT_FILENO, getpid());
    sigprocmask(SIG_SETMASK, &old, nullptr);
    close(report);
    internal::Exec(argv, envp);
  }
  // Both sides put the job in the foreground, as shells do, so that the
  // test's first key already goes to the job whichever runs first.
  setpgid(job, job);
  tcsetpgrp(STDOUT_FILENO, job);
  (void)!write(report, &job, sizeof job);
  close(report);
  int status = 0;
  // Without WUNTRACED this returns only when the job has ended, so a job that is merely stopped
  // keeps its leader waiting.
  while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    // Ends by the same signal, so that the test sees how the job ended.
    signal(WTERMSIG(status), SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit no_core{0, 0};
    // The job's own core limit was set in Exec; this one keeps the leader from dumping core when
    // it repeats the signal.
    setrlimit(RLIMIT_CORE, &no_core);
    kill(getpid(), WTERMSIG(status));
    // Reached only if the signal did not end the leader; the shell's way of reporting a signal is
    // then used instead.
    _exit(128 + WTERMSIG(status));
  }
  _exit(WEXITSTATUS(status));
}

}  // namespace

Program::Program(const ProgramOptions& options) {
  const bool pty = options.terminal == Terminal::kPseudoTerminal;
  int output_write = -1, input_read = -1;
  if (pty) {
    winsize size{};
    size.ws_row = options.rows;
    size.ws_col = options.columns;
    // The master serves for both reading and typing. The test keeps the slave open too, for
    // Settings and UnreadInput. That also keeps the terminal from hanging up when the program
    // goes, so its end is learnt from Reap rather than from a failed read.
    if (openpty(&output_fd_, &slave_, nullptr, nullptr, &size) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return;
    }
    // openpty takes no close-on-exec flag, so it is set afterwards. The copies login_tty makes for
    // the standard streams do not carry it.
    fcntl(output_fd_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    input_fd_ = output_fd_;
    // Taken before the fork, while no program can have changed the settings yet.
    tcgetattr(slave_, &before_);
  } else {
    int out[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return;
    }
    output_fd_ = out[0];
    output_write = out[1];
    input_read = in[0];
    input_fd_ = in[1];
  }
  // ReadSome relies on EAGAIN to know that it has read everything. On a pseudo-terminal this is
  // also the typing side, so Type can find it full instead of blocking.
  fcntl(output_fd_, F_SETFL, fcntl(output_fd_, F_GETFL) | O_NONBLOCK);
  // Typing into a program that has gone must fail, not end the test.
  signal(SIGPIPE, SIG_IGN);

  int input = -1;
  if (options.input == StandardInput::kDevNull) {
    input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  } else if (options.input == StandardInput::kPipe) {
    // The whole input is written before any reader exists, so it has to fit into the pipe's
    // buffer. Closing the write end puts the end of file right after it.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
      (void)!write(ends[1], options.piped_input.data(), options.piped_input.size());
      close(ends[1]);
      input = ends[0];
    }
  }
  int report[2] = {-1, -1};
  if (options.as_job && pipe2(report, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";

  // Everything the child needs is made before the fork.
  std::vector<char*> argv = internal::ArgumentPointers(options.argv);
  // These point into options, which stays alive until the child has replaced itself.
  std::vector<char*> envp = internal::ArgumentPointers(options.env);

  child_ = fork();
  if (child_ == 0) {
    if (pty) {
      close(output_fd_);
      // Starts a new session with the slave as its controlling terminal and as all three standard
      // streams.
      login_tty(slave_);
    } else {
      dup2(input_read, STDIN_FILENO);
      dup2(output_write, STDOUT_FILENO);
      dup2(output_write, STDERR_FILENO);
    }
    // Comes after the wiring above so that it replaces only standard input; a program on a
    // pseudo-terminal still has it as output and controlling terminal.
    if (input >= 0) dup2(input, STDIN_FILENO);
    if (!options.directory.empty()) {
      if (chdir(options.directory.c_str()) != 0) _exit(126);
      // The program then starts in a folder that no longer exists. rmdir succeeds only on an empty
      // one.
      if (options.remove_directory && rmdir(options.directory.c_str()) != 0) _exit(126);
    }
    if (options.as_job) {
      close(report[0]);
      RunAsJob(argv.data(), envp.data(), report[1]);
    }
    internal::Exec(argv.data(), envp.data());
  }
  if (child_ < 0) ADD_FAILURE() << "fork: " << std::strerror(errno);
  if (input >= 0) close(input);
  // The end of a pipe shows only when every write end is closed, so the test must give up its
  // copy.
  if (output_write >= 0) close(output_write);
  if (input_read >= 0) close(input_read);
  pid_ = child_;
  if (options.as_job && child_ > 0) {
    // If the leader dies before reporting, the read then meets the end of file instead of waiting
    // out the patience.
    close(report[1]);
    pollfd ready{report[0], POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(kPatience.count())) != 1 ||
        read(report[0], &pid_, sizeof pid_) != sizeof pid_)
      ADD_FAILURE() << "the job's leader did not report the program's pid";
    close(report[0]);
  }
}

Program::~Program() {
  if (child_ > 0 && !reaped_) {
    // Killing first is what makes the blocking Reap return.
    Kill();
    Reap(true);
  }
  // On a pseudo-terminal both members hold the same descriptor, which must be closed once.
  if (input_fd_ >= 0 && input_fd_ != output_fd_) close(input_fd_);
  if (output_fd_ >= 0) close(output_fd_);
  if (slave_ >= 0) close(slave_);
}

// A job has its own process group and outlives its leader, so both are signalled. Without a leader
// the two pids are equal and the second signal changes nothing.
void Program::Kill() {
  if (pid_ > 0) kill(pid_, SIGKILL);
  if (child_ > 0) kill(child_, SIGKILL);
}

// Returns when all bytes are accepted, not when the program has read them. Short writes continue
// from sent, up to kPatience in all.
void Program::Type(const std::string& bytes) {
  std::size_t sent = 0;
  const auto deadline = Clock::now() + kPatience;
  while (input_fd_ >= 0 && sent < bytes.size() && Clock::now() < deadline) {
    const ssize_t n = write(input_fd_, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      break;
    } else {
      ReadSome(milliseconds(5));  // the program may be waiting for us to read
    }
  }
  if (sent < bytes.size()) ADD_FAILURE() << "could not type " << Visible(bytes);
}

// Does nothing on a pseudo-terminal, where closing the shared descriptor would also end the
// reading.
void Program::CloseInput() {
  if (input_fd_ >= 0 && input_fd_ != output_fd_) {
    close(input_fd_);
    input_fd_ = -1;
  }
}

// Keeps reading for the whole duration even when nothing comes, and returns early only when no
// more output can arrive.
void Program::Pump(milliseconds duration) {
  const auto deadline = Clock::now() + duration;
  while (Clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (!ReadSome(std::max(left, milliseconds(1)))) return;
  }
}

// False means that nothing more will come; a timeout returns true. If the end is met after some
// bytes were read, this call still returns true and the next one returns false, so the caller gets
// to look at those bytes.
bool Program::ReadSome(milliseconds wait) {
  if (output_fd_ < 0) return false;
  pollfd ready{output_fd_, POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return true;
  char buffer[65536];
  bool any = false;
  for (;;) {
    const ssize_t n = read(output_fd_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<std::size_t>(n));
      Filter(buffer, static_cast<std::size_t>(n));
      any = true;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    return any;  // EIO or the end of the pipe: nothing will come any more
  }
}

// Keeps the text and drops what only moves or paints: CSI sequences, the
// string sequences (OSC, DCS, APC: terminal graphics travel in these),
// two- and three-byte escapes, and carriage returns.
void Program::Filter(const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // The state lives in filter_ between calls, because a sequence may be split across two reads.
    // In ESC [ 3 1 m H i, the bytes "[31m" lead from kEscape through kControl back to kText and
    // only "Hi" is kept.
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
        else if (c != 0 && std::strchr("()*+#%", c) != nullptr)
          filter_ = FilterState::kEscapeArgument;
        else
          filter_ = FilterState::kText;
        break;
      case FilterState::kEscapeArgument:
        filter_ = FilterState::kText;
        break;
      case FilterState::kControl:
        // Parameters and intermediates lie between 0x20 and 0x3f; the first byte outside that
        // range ends the sequence and is dropped with it.
        if (c < 0x20 || c > 0x3f) filter_ = FilterState::kText;
        break;
      case FilterState::kString:
        if (c == 0x07)
          filter_ = FilterState::kText;
        else if (c == 0x1b)
          filter_ = FilterState::kStringEscape;
        break;
      case FilterState::kStringEscape:
        // ESC ends a string only together with a backslash; otherwise the string goes on.
        filter_ = c == '\\' ? FilterState::kText : FilterState::kString;
        break;
    }
  }
}

// Skips over text between matched_ and the hit. After "ab cd", expecting "cd" moves matched_ to 5,
// and "ab" is then no longer found: expectations must follow the order of printing.
bool Program::Expect(const std::string& text, milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  for (;;) {
    const std::size_t at = text_.find(text, matched_);
    if (at != std::string::npos) {
      matched_ = at + text.size();
      return true;
    }
    if (!MoreMayCome(deadline)) break;
  }
  ADD_FAILURE() << "expected the program to print\n"
                << Visible(text) << "\nafter\n"
                << Excerpt(text_.substr(0, matched_)) << "\nbut it went on with\n"
                << Excerpt(Unmatched());
  return false;
}

bool Program::ExpectNext(const std::string& text, milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  // Waits only while what has come is a beginning of the expected text. For "yes", an unmatched
  // "ye" waits for more, while "yo" fails at once without using up the patience.
  while (text_.size() < matched_ + text.size() &&
         text_.compare(matched_, std::string::npos, text, 0, text_.size() - matched_) == 0) {
    if (!MoreMayCome(deadline)) break;
  }
  if (text_.compare(matched_, text.size(), text) == 0) {
    matched_ += text.size();
    return true;
  }
  ADD_FAILURE() << "expected the program to print next\n"
                << Visible(text) << "\nafter\n"
                << Excerpt(text_.substr(0, matched_)) << "\nbut it printed\n"
                << Excerpt(Unmatched());
  return false;
}

// Searches the raw bytes, escape sequences included, and leaves matched_ alone. When they do not
// come it returns npos without recording a failure, so the caller has to check.
std::size_t Program::ReadUntil(const std::string& bytes, std::size_t from, milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  for (;;) {
    const std::size_t at = output_.find(bytes, from);
    if (at != std::string::npos || !MoreMayCome(deadline)) return at;
  }
}

bool Program::Reap(bool block) {
  // A child can be waited for once, so later calls answer from reaped_ and status_ stays valid.
  if (reaped_ || child_ <= 0) return reaped_;
  int status = 0;
  pid_t got;
  while ((got = waitpid(child_, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
  }
  if (got != child_) return false;
  reaped_ = true;
  status_ = WIFEXITED(status) ? ExitStatus::Code(WEXITSTATUS(status))
                              : ExitStatus::Signal(WTERMSIG(status));
  return true;
}

bool Program::Running() {
  ReadSome(milliseconds(0));
  return child_ > 0 && !Reap(false);
}

std::optional<ExitStatus> Program::WaitForExit(milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  while (!Reap(false)) {
    // A program that was never started fails here at once instead of after the whole patience.
    if (child_ <= 0 || Clock::now() >= deadline) {
      ADD_FAILURE() << "the program did not end; its output so far:\n" << Excerpt(text_);
      Kill();
      Reap(true);
      return std::nullopt;
    }
    ReadSome(milliseconds(10));
  }
  // Done after the reap, so that the output is complete when the status is returned.
  Drain();
  return status_;
}

// What the program printed last may still be on its way after it has
// ended. A child it left behind may hold the output open: stop after a
// while.
void Program::Drain() {
  if (drained_) return;
  const auto deadline = Clock::now() + milliseconds(500);
  while (ReadSome(milliseconds(20)) && Clock::now() < deadline) {
    // FIONREAD gives the number of bytes ready to read; none means that the loop has caught up,
    // and one last short read follows.
    int waiting = 0;
    if (ioctl(output_fd_, FIONREAD, &waiting) != 0 || waiting == 0) break;
  }
  ReadSome(milliseconds(20));
  drained_ = true;
}

// Reads on; false once the program has ended and all it printed is read,
// or at the deadline.
bool Program::MoreMayCome(Clock::time_point deadline) {
  if (drained_) return false;
  if (Reap(false)) {
    Drain();
    // drained_ is now set, so the next call returns false and the caller's loop ends after this
    // extra look.
    return true;  // one more look at the output
  }
  if (Clock::now() >= deadline) return false;
  ReadSome(milliseconds(20));
  return true;
}

bool Program::Stopped() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The line reads like "42 (name) T 1", and the name may itself contain spaces or brackets.
  // Searching for the last ")" finds its true end, and the state letter stands two places further
  // on.
  const std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'T';
}

termios Program::Settings() const {
  termios settings{};
  // Settings belong to the terminal, not to a descriptor, so this shows what the program has set.
  // Without a pseudo-terminal the result is all zeros.
  if (slave_ >= 0) tcgetattr(slave_, &settings);
  return settings;
}

void Program::Resize(unsigned short columns, unsigned short rows) {
  winsize size{};
  size.ws_col = columns;
  size.ws_row = rows;
  // When the size really changes, the kernel sends SIGWINCH to the foreground process group.
  if (slave_ >= 0) ioctl(output_fd_, TIOCSWINSZ, &size);
}

void Program::SignalForeground(int signal_number) {
  if (slave_ < 0) return;
  const pid_t group = tcgetpgrp(output_fd_);
  // A negative pid addresses the whole group, as a key such as Ctrl-C does.
  if (group > 0) kill(-group, signal_number);
}

std::string Program::UnreadInput() {
  if (slave_ < 0) return "";
  termios raw = Settings();
  // In canonical mode a line without its line end could not be read. With VMIN and VTIME at 0,
  // read returns 0 at once when nothing is left, which ends the loop.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // TCSANOW keeps the waiting input, which TCSAFLUSH would discard. The changed mode stays in
  // force and the bytes are used up, so Settings must be read before this is called.
  tcsetattr(slave_, TCSANOW, &raw);
  std::string unread;
  char buffer[256];
  ssize_t n;
  while ((n = read(slave_, buffer, sizeof buffer)) > 0)
    unread.append(buffer, static_cast<std::size_t>(n));
  return unread;
}

}  // namespace test_support
