#include "wasm/keys.h"

#include <deque>

#include "wasm/page_console.h"

namespace web {
namespace {

// Far more than anyone types ahead; a huge paste is cut here.
constexpr std::size_t kMaxWaiting = 1 << 16;
constexpr std::uint8_t kEscape = 0x1b;
constexpr std::uint8_t kCtrlD = 0x04;
constexpr std::uint8_t kCtrlU = 0x15;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kDelete = 0x7f;

std::deque<std::uint8_t> waiting;

bool IsContinuation(std::uint8_t byte) {
  return (byte & 0xc0) == 0x80;
}

// How many bytes the key at the front of the queue has. The terminal hands
// over a key's bytes together, so a sequence is never split across pushes.
std::size_t FrontKeyLength() {
  const std::uint8_t first = waiting.front();
  std::size_t length = 1;
  if (first == kEscape && waiting.size() > 1 && (waiting[1] == '[' || waiting[1] == 'O')) {
    // Parameters, then one final byte.
    length = 2;
    while (length < waiting.size() && waiting[length] >= 0x20 && waiting[length] <= 0x3f) ++length;
    if (length < waiting.size() && waiting[length] >= 0x40 && waiting[length] <= 0x7e) ++length;
  } else if (first >= 0xc2 && first <= 0xf4) {
    const std::size_t rest = first >= 0xf0 ? 3 : first >= 0xe0 ? 2 : 1;
    while (length <= rest && length < waiting.size() && IsContinuation(waiting[length])) ++length;
  }
  return length;
}

// Removes the front key and returns its bytes.
std::string TakeKey() {
  const std::size_t length = FrontKeyLength();
  std::string key(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(length));
  waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(length));
  return key;
}

// Takes the last character (all bytes of a UTF-8 one) off the line and off
// the screen.
void EraseLastCharacter(std::string& line) {
  while (!line.empty() && IsContinuation(static_cast<std::uint8_t>(line.back()))) line.pop_back();
  if (line.empty()) return;
  line.pop_back();
  Print("\b \b");
}

}  // namespace

void PushInput(const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size && waiting.size() < kMaxWaiting; ++i)
    waiting.push_back(bytes[i]);
}

bool kbhit() {
  return !waiting.empty();
}

int getch() {
  if (waiting.empty()) return -1;
  return static_cast<std::uint8_t>(TakeKey().front());
}

bool EditLine(std::string& line) {
  while (!waiting.empty()) {
    const std::string key = TakeKey();
    const auto first = static_cast<std::uint8_t>(key.front());
    if (first == '\r' || first == '\n') {
      Print("\n");
      return true;
    }
    if (first == kCtrlD && line.empty()) return true;
    if (first == kBackspace || first == kDelete) {
      EraseLastCharacter(line);
    } else if (first == kCtrlU) {
      while (!line.empty()) EraseLastCharacter(line);
    } else if (first >= 0x20) {
      // A printable character, echoed as typed.
      line += key;
      Print(key);
    }
  }
  return false;
}

}  // namespace web
