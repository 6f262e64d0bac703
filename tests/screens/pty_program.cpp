/*
 * Runs a program on a pseudo-terminal and plays the terminal's part: types, collects output,
 * resizes, sends signals and waits for the exit status. The constructor forks the child onto the
 * terminal, while the parent keeps the master side, set not to block. Reading goes through
 * ReadFor(), which appends to output_; ReadUntil() and Wait() call it in short slices, so the
 * terminal is drained while they wait. Once Wait() has reaped the child, status_ is set and the
 * destructor neither kills nor waits.
 */
#include "pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace window_test {
namespace {

using Clock = std::chrono::steady_clock;

winsize Size(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  return size;
}

}  // namespace

PtyProgram::PtyProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& directory, int columns, int rows, bool as_job) {
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  winsize size = Size(columns, rows);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (as_job) {
      const pid_t job = fork();
      if (job > 0) {  // the shell: waits for the job and ends as it did
        // Both sides set the group, so it exists whichever process runs first.
        setpgid(job, job);
        for (;;) {
          int status = 0;
          if (waitpid(job, &status, 0) != job) _exit(125);
          if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
          if (WIFSIGNALED(status)) _exit(128 + WTERMSIG(status));
        }
      }
      setpgid(0, 0);
      signal(SIGTTOU, SIG_IGN);  // taking the foreground from the background
      tcsetpgrp(STDIN_FILENO, getpgrp());
      // An ignored signal stays ignored across execve, so the default is put back for the program.
      signal(SIGTTOU, SIG_DFL);
    }
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  if (pid_ > 0) fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyProgram::~PtyProgram() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

void PtyProgram::Type(const std::string& bytes) {
  (void)!write(master_, bytes.data(), bytes.size());
}

void PtyProgram::ReadFor(std::chrono::milliseconds time) {
  const auto deadline = Clock::now() + time;
  for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
    pollfd in{master_, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // The cast drops fractions of a millisecond; adding 1 keeps poll from spinning on a timeout of
    // 0 near the end.
    if (poll(&in, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
    char buffer[65536];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) {  // the program has gone and closed its side
      if (n < 0 && errno == EAGAIN) continue;
      return;
    }
    output_.append(buffer, static_cast<std::size_t>(n));
  }
}

std::size_t PtyProgram::ReadUntil(const std::string& text, std::size_t from,
                                  std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (output_.find(text, from) == std::string::npos && Clock::now() < deadline)
    ReadFor(std::chrono::milliseconds(10));
  // npos when the time ran out first.
  return output_.find(text, from);
}

void PtyProgram::Resize(int columns, int rows) {
  winsize size = Size(columns, rows);
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtyProgram::SignalForeground(int signal_number) {
  const pid_t group = tcgetpgrp(master_);
  // A negative pid signals the whole group; with `as_job` that is the job, once it has the
  // foreground, and not its waiting parent.
  if (group > 0) kill(-group, signal_number);
}

int PtyProgram::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!status_ && Clock::now() < deadline) {
    ReadFor(std::chrono::milliseconds(10));
    int status = 0;
    // Death by a signal becomes 128 plus its number, as shells report it: SIGKILL gives 137.
    if (waitpid(pid_, &status, WNOHANG) == pid_)
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Output written just before the exit may still be waiting in the terminal.
  ReadFor(std::chrono::milliseconds(20));
  return status_.value_or(-1);
}

}  // namespace window_test
