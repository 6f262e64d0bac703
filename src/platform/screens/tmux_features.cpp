/*
 * Runs the tmux client as a child process and looks for RGB in the comma-separated list it prints.
 * The constructor only starts the child, with its output on a pipe, so the caller can do other
 * work until it calls Answer with a deadline. Answer reads the pipe to its end, reaps the child
 * and hands back the text, or an empty string if any of that fails or comes too late. End kills
 * and reaps a child that is still held, from Answer as well as from the destructor.
 */
#include "platform/screens/tmux_features.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace platform::screens {
namespace {

using Clock = std::chrono::steady_clock;

// Rounds up, so 0.3 ms left gives 1 and 0 means that the deadline has come.
int MillisecondsUntil(Clock::time_point when) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

bool FeaturesHaveRgb(std::string_view features) {
  while (!features.empty()) {
    const std::size_t comma = features.find(',');
    std::string_view feature = features.substr(0, comma);
    // The line end sticks to the last entry: "256,RGB\n" yields "RGB\n", which matches only once
    // trimmed.
    while (!feature.empty() && (feature.back() == '\n' || feature.back() == '\r'))
      feature.remove_suffix(1);
    if (feature == "RGB") return true;
    if (comma == std::string_view::npos) break;
    features.remove_prefix(comma + 1);
  }
  return false;
}

TmuxFeaturesQuestion::TmuxFeaturesQuestion() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The copy made by dup2 does not inherit close-on-exec, so it alone stays open in the child.
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Signals as a new program has them, whatever the demo blocks or catches.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char tmux[] = "tmux", display[] = "display-message", print[] = "-p",
       format[] = "#{client_termfeatures}";
  char* argv[] = {tmux, display, print, format, nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "tmux", &actions, &attributes, argv, environ) == 0) {
    pid_ = pid;
    out_ = ends[0];
  } else {
    close(ends[0]);
  }
  // With this write end still open here, the read in Answer would never see the end of the output.
  close(ends[1]);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
}

TmuxFeaturesQuestion::~TmuxFeaturesQuestion() {
  End();
}

void TmuxFeaturesQuestion::End() {
  if (out_ >= 0) close(out_);
  out_ = -1;
  // kill takes 0 or -1 as a whole group of processes, so only a real child's number may pass.
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

std::string TmuxFeaturesQuestion::Answer(Clock::time_point deadline) {
  std::string answer;
  if (!started()) return answer;
  bool ended = false;  // its output closed
  // Stopping at the size limit or the deadline leaves ended false, and the partial text is dropped
  // below.
  while (!ended && answer.size() < kMostTmuxAnswer) {
    pollfd ready{out_, POLLIN, 0};
    const int left = MillisecondsUntil(deadline);
    const int n = poll(&ready, 1, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the deadline
    char bytes[512];
    const ssize_t got = read(out_, bytes, std::min(sizeof bytes, kMostTmuxAnswer - answer.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ended = true;
    } else {
      answer.append(bytes, static_cast<std::size_t>(got));
    }
  }
  // Its output closed, it ends at once: wait for it until the deadline.
  int status = 0;
  bool done = false;
  while (ended && !done) {
    const pid_t reaped = waitpid(pid_, &status, WNOHANG);
    if (reaped == pid_ || (reaped < 0 && errno != EINTR)) {
      done = true;
      // Once reaped, the number may go to another process, so End must not signal it.
      pid_ = -1;
    } else if (MillisecondsUntil(deadline) == 0) {
      break;
    } else if (reaped == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  const bool succeeded = done && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  End();
  if (!succeeded) answer.clear();
  return answer;
}

}  // namespace platform::screens
