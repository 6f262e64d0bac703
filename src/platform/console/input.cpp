#include "platform/console/input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace platform {
namespace {

// Bytes handed back, the next one last.
std::string put_back;

// True when a read would not block: a byte, the end, or an error is waiting.
bool PollReadable(int timeout_ms) {
  using Clock = std::chrono::steady_clock;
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

}  // namespace platform
