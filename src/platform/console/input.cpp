#include "platform/console/input.h"

#include <poll.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes handed back, the next one last.
std::string put_back;

// What the last watching wait saw of standard input. It answers one look
// without waiting that comes right after it; any other look, and any read,
// forgets it.
enum class Watched { kNothingKnown, kQuiet, kInputWaiting };
Watched watched = Watched::kNothingKnown;
// An epoll set that holds standard input while it is watched, else -1.
int watch_set = -1;
// Waits with a timeout (poll, epoll) may end late by a share of it, so that
// the kernel can group wake-ups: a thousandth, a two-hundredth in a niced
// process, none under a real-time policy. The watching wait asks for that
// much less, so that it ends at its deadline; 0: nothing to take off.
long slack_divisor = 1000;

long TimeoutSlackDivisor() {
  const int policy = sched_getscheduler(0);
  if (policy == SCHED_FIFO || policy == SCHED_RR) return 0;
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);
  return errno == 0 && nice > 0 ? 200 : 1000;
}

// True when a read would not block: a byte, the end, or an error is waiting.
bool PollReadable(int timeout_ms) {
  const Watched seen = watched;
  watched = Watched::kNothingKnown;
  if (timeout_ms == 0 && seen == Watched::kQuiet) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait_ms = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, wait_ms);
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR && errno != EAGAIN) return true;  // let read report it
  }
}

}  // namespace

int NextInputBytes(char* buffer, int size, int timeout_ms) {
  if (size <= 0) return kNoInputYet;
  if (!put_back.empty()) {
    int taken = 0;
    while (taken < size && !put_back.empty()) {
      buffer[taken++] = put_back.back();
      put_back.pop_back();
    }
    return taken;
  }
  for (;;) {
    if (!PollReadable(timeout_ms)) return kNoInputYet;
    const ssize_t got = read(STDIN_FILENO, buffer, static_cast<std::size_t>(size));
    if (got > 0) return static_cast<int>(got);
    if (got == 0) return kInputEnded;
    if (errno == EINTR || errno == EAGAIN) {
      if (timeout_ms == 0) return kNoInputYet;
      continue;
    }
    return kInputEnded;
  }
}

int NextInputByte(int timeout_ms) {
  char byte = 0;
  const int got = NextInputBytes(&byte, 1, timeout_ms);
  return got == 1 ? static_cast<unsigned char>(byte) : got;
}

void PutBackInputByte(int byte) {
  if (byte >= 0 && byte <= 255) put_back.push_back(static_cast<char>(byte));
}

void UnreadInput(std::string_view bytes) {
  put_back.append(bytes.rbegin(), bytes.rend());
}

bool InputWaiting() {
  return !put_back.empty() || PollReadable(0);
}

void StartWatchingInput() {
  StopWatchingInput();
  const int set = epoll_create1(EPOLL_CLOEXEC);
  if (set < 0) return;
  epoll_event event{};
  event.events = EPOLLIN;
  // A regular file (or /dev/null) cannot be watched; it is always readable.
  if (epoll_ctl(set, EPOLL_CTL_ADD, STDIN_FILENO, &event) != 0) {
    close(set);
    return;
  }
  watch_set = set;
  slack_divisor = TimeoutSlackDivisor();
}

void StopWatchingInput() {
  if (watch_set >= 0) close(watch_set);
  watch_set = -1;
  watched = Watched::kNothingKnown;
}

bool WaitForInputUntil(Clock::time_point deadline) {
  if (watch_set < 0 || watched == Watched::kInputWaiting || !put_back.empty()) return false;
  // The least slack of the thread's own (50 us unless asked) leaves the
  // share of the timeout above as the only one.
  thread_local const bool exact_timers = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
  (void)exact_timers;
  auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
  if (left <= 0) return true;
  // The timeout t, with t / divisor on top, comes to `left`.
  if (slack_divisor > 0) left -= left / (slack_divisor + 1);
  const timespec timeout{static_cast<time_t>(left / 1'000'000'000),
                         static_cast<long>(left % 1'000'000'000)};
  epoll_event event{};
  const int ready = epoll_pwait2(watch_set, &event, 1, &timeout, nullptr);
  if (ready > 0) {
    watched = Watched::kInputWaiting;
  } else if (ready == 0) {
    watched = Watched::kQuiet;
  } else if (errno != EINTR) {
    StopWatchingInput();  // a kernel without epoll_pwait2 (before 5.11)
    return false;
  }
  return true;
}

}  // namespace platform
