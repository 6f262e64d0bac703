// Keystrokes from the terminal and from the open screen. All bytes from the
// terminal pass one sorter (terminal_reports.h): whole keys wait in a queue
// for getch and kbhit, and a terminal's replies either go to the screen that
// asks for them or, arriving at any other time, are dropped, so that they
// never count as keys.
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>

#include "platform/console/console.h"
#include "platform/console/input.h"
#include "platform/console/screen_hooks.h"
#include "platform/console/terminal.h"
#include "platform/console/terminal_input.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a wait for a key also looks at the screen's own input.
constexpr int kScreenPollMs = 10;
// The inside of a reply is read in pieces this large; anything else a byte
// at a time, so that what a line leaves unread stays where it was.
constexpr int kReadPiece = 4096;
// The most that one look for keys reads, so that a terminal that never stops
// sending cannot hold up a frame for long.
constexpr int kMostBytesPerLook = 65536;

InputSorter sorter;
std::deque<std::string> keys;  // whole keys, the oldest first
bool input_ended = false;
Clock::time_point last_byte;
int late_attributes_replies = 0;

bool (*screen_key_available)() = nullptr;
void (*screen_take_key)() = nullptr;

bool ScreenKeyAvailable() {
  return screen_key_available != nullptr && screen_key_available();
}

int MillisecondsUntil(Clock::time_point when) {
  const auto left = std::chrono::ceil<milliseconds>(when - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Moves the finished pieces on: keys into the queue, the first reply into
// `reply` when one is wanted (true), any other reply dropped.
bool SortPieces(InputPiece* reply) {
  while (sorter.HasPiece()) {
    InputPiece piece = sorter.TakePiece();
    if (piece.kind == PieceKind::kKey) {
      keys.push_back(std::move(piece.bytes));
    } else if (reply != nullptr) {
      *reply = std::move(piece);
      return true;
    } else if (IsAttributesReply(piece.bytes)) {
      ++late_attributes_replies;
    }
  }
  return false;
}

// Reads what arrives within timeout_ms (0: only what is there already) and
// feeds the sorter, ending an open sequence once its gap has passed. Returns
// how many bytes it read, or -1 when it ended a sequence or the input.
int ReadSome(int timeout_ms) {
  if (input_ended) return 0;
  int wait_ms = timeout_ms;
  bool gap_passed = false;
  if (sorter.Open()) {
    const int gap_left = MillisecondsUntil(last_byte + milliseconds(kSequenceGapMs));
    // A byte that is already waiting continues the sequence however long
    // ago the last one was read: the gap was ours (a slow frame), not the
    // terminal's. Only an empty input ends it.
    gap_passed = gap_left == 0;
    wait_ms = gap_passed ? 0 : timeout_ms < 0 ? gap_left : std::min(timeout_ms, gap_left);
  }
  char buffer[kReadPiece];
  const int got = NextInputBytes(buffer, sorter.InReply() ? kReadPiece : 1, wait_ms);
  if (gap_passed && got == kNoInputYet) {
    sorter.EndGap();
    return -1;
  }
  if (got == kInputEnded) {
    input_ended = true;
    sorter.EndGap();
    return -1;
  }
  if (got <= 0) return 0;
  last_byte = Clock::now();
  for (int i = 0; i < got; ++i) sorter.Feed(static_cast<unsigned char>(buffer[i]));
  return got;
}

// Waits up to timeout_ms for a whole key (or the end of input) to be
// waiting, and drops the replies that come meanwhile.
bool TerminalKeyWaiting(int timeout_ms) {
  const auto deadline = Clock::now() + milliseconds(timeout_ms);
  int read = 0;
  for (;;) {
    SortPieces(nullptr);
    if (!keys.empty() || input_ended) return true;
    if (read >= kMostBytesPerLook) return false;
    const int got = ReadSome(MillisecondsUntil(deadline));
    if (got == 0 && Clock::now() >= deadline) return false;
    read += got > 0 ? got : 0;
  }
}

}  // namespace

int getch() {
  UseTerminalMode(TerminalMode::kKeys);
  std::fflush(stdout);
  for (;;) {
    if (TerminalKeyWaiting(kScreenPollMs)) {
      if (keys.empty()) return -1;  // the end stays: the next read sees it again
      const int first = static_cast<unsigned char>(keys.front().front());
      keys.pop_front();
      // Keys typed ahead go back to the input, where a typed line finds them.
      std::string ahead;
      for (const std::string& key : keys) ahead += key;
      keys.clear();
      UnreadInput(ahead);
      return first;
    }
    if (ScreenKeyAvailable()) {
      if (screen_take_key != nullptr) screen_take_key();
      return 0;
    }
  }
}

bool kbhit() {
  UseTerminalMode(TerminalMode::kKeys);
  std::fflush(stdout);
  return TerminalKeyWaiting(0) || ScreenKeyAvailable();
}

bool NextTerminalReply(int timeout_ms, InputPiece& reply) {
  const auto deadline = Clock::now() + milliseconds(timeout_ms);
  for (;;) {
    if (SortPieces(&reply)) return true;
    if (input_ended) return false;
    if (ReadSome(MillisecondsUntil(deadline)) == 0 && Clock::now() >= deadline) return false;
  }
}

bool TerminalSequenceOpen() {
  return sorter.Open();
}

int LateAttributesReplies() {
  return late_attributes_replies;
}

void SetScreenKeySource(bool (*available)(), void (*take)()) {
  screen_key_available = available;
  screen_take_key = take;
}

}  // namespace platform
