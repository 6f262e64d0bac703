#include "platform/console/input.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes handed back, the next one last.
std::string put_back;

// While a frame loop runs, a thread of its own sleeps in poll until standard
// input has something (or ends) and then only says so: the reading stays
// with the frame loop's thread, whose looks for a key ask the kernel nothing
// until then. After saying so it waits until a look has asked the kernel,
// so that a byte not yet read does not make it say so again and again.
class InputWatcher {
 public:
  void Start() {
    Stop();
    stop_ = eventfd(0, EFD_CLOEXEC);
    if (stop_ < 0) return;
    seen_.store(false);
    looked_ = false;
    stopping_ = false;
    // Signals stay with the other threads: the watcher blocks them all from
    // its first instruction.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
      thread_ = std::thread([this] { Watch(); });
    } catch (const std::system_error&) {
      close(stop_);
      stop_ = -1;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  void Stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    looked_at_.notify_one();
    const std::uint64_t one = 1;
    while (write(stop_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
    close(stop_);
    stop_ = -1;
  }

  bool running() const { return thread_.joinable(); }

  // True when the watcher saw input that no look has asked about since.
  bool InputSeen() const { return seen_.load(std::memory_order_acquire); }

  // A look is about to ask the kernel: the watcher may watch again.
  void Looking() {
    if (!seen_.load(std::memory_order_acquire)) return;
    seen_.store(false, std::memory_order_relaxed);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      looked_ = true;
    }
    looked_at_.notify_one();
  }

 private:
  void Watch() {
    for (;;) {
      pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {stop_, POLLIN, 0}};
      if (poll(watched, 2, -1) < 0) {
        if (errno == EINTR) continue;
        watched[0].revents = POLLERR;  // the look finds out what is wrong
      }
      if (watched[1].revents != 0) return;
      std::unique_lock<std::mutex> lock(mutex_);
      looked_ = false;
      seen_.store(true, std::memory_order_release);
      looked_at_.wait(lock, [this] { return looked_ || stopping_; });
      if (stopping_) return;
    }
  }

  std::thread thread_;
  int stop_ = -1;  // an eventfd that ends the watch
  std::atomic<bool> seen_{false};
  std::mutex mutex_;
  std::condition_variable looked_at_;
  bool looked_ = false;    // under mutex_
  bool stopping_ = false;  // under mutex_
};

InputWatcher watcher;
// The kernel's last answer was "nothing to read", and nothing was read since:
// from then on the watcher tells when that changes.
bool kernel_said_nothing = false;

// True when a read would not block: a byte, the end, or an error is waiting.
bool PollReadable(int timeout_ms) {
  if (watcher.running()) {
    if (timeout_ms == 0 && kernel_said_nothing && !watcher.InputSeen()) return false;
    watcher.Looking();
  }
  kernel_said_nothing = false;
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
    if (ready == 0) {
      kernel_said_nothing = true;
      return false;
    }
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
  // Drops the negative result codes, which are not bytes.
  if (byte >= 0 && byte <= 255) put_back.push_back(static_cast<char>(byte));
}

void UnreadInput(std::string_view bytes) {
  // Reversed because reading pops from the back: "ab" is stored as b, a and read as a, b.
  put_back.append(bytes.rbegin(), bytes.rend());
}

bool InputWaiting() {
  return !put_back.empty() || PollReadable(0);
}

void StartWatchingInput() {
  kernel_said_nothing = false;
  watcher.Start();
}

void StopWatchingInput() {
  watcher.Stop();
}

}  // namespace platform
