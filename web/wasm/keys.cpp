#include "wasm/keys.h"

#include <deque>

#include "platform/console/terminal_reports.h"
#include "wasm/page_console.h"

namespace web {
namespace {

// Far more than anyone types ahead; a huge paste is cut here.
constexpr std::size_t kMaxWaiting = 1 << 16;
constexpr std::uint8_t kCtrlD = 0x04;
constexpr std::uint8_t kCtrlU = 0x15;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kDelete = 0x7f;

// Where one key ends: the demo's own rule, which also drops what only a
// terminal's reply would send.
platform::InputSorter sorter;
std::deque<std::string> waiting;  // whole keys, the oldest first
std::size_t waiting_bytes = 0;

bool IsContinuation(std::uint8_t byte) {
  return (byte & 0xc0) == 0x80;
}

// Removes the front key and returns its bytes.
std::string TakeKey() {
  std::string key = std::move(waiting.front());
  waiting.pop_front();
  waiting_bytes -= key.size();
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
  for (std::size_t i = 0; i < size; ++i) sorter.Feed(bytes[i]);
  // The terminal hands over a key's bytes together: nothing open grows later.
  sorter.EndGap();
  while (sorter.HasPiece()) {
    platform::InputPiece piece = sorter.TakePiece();
    if (piece.kind != platform::PieceKind::kKey) continue;
    if (waiting_bytes + piece.bytes.size() > kMaxWaiting) continue;
    waiting_bytes += piece.bytes.size();
    waiting.push_back(std::move(piece.bytes));
  }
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
