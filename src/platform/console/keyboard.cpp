// Keystrokes from the terminal and from the open screen. A terminal's
// replies to a screen's queries that arrive late are dropped here, so that
// they never count as keys.
#include <cstdio>
#include <string>

#include "platform/console/console.h"
#include "platform/console/input.h"
#include "platform/console/screen_hooks.h"
#include "platform/console/terminal.h"
#include "platform/console/terminal_reports.h"

namespace platform {
namespace {

constexpr int kEscape = 0x1b;
// The bytes of one keystroke arrive together; a gap this long ends the key,
// so Escape pressed alone is still a key of its own.
constexpr int kSequenceGapMs = 50;
// How often a wait for a key also looks at the screen's own input.
constexpr int kScreenPollMs = 10;

int late_attributes_replies = 0;

bool (*screen_key_available)() = nullptr;
void (*screen_take_key)() = nullptr;

bool ScreenKeyAvailable() {
  return screen_key_available != nullptr && screen_key_available();
}

bool IsParameterByte(int byte) {
  return byte >= 0x20 && byte <= 0x3f;
}
bool IsFinalByte(int byte) {
  return byte >= 0x40 && byte <= 0x7e;
}

// Consumes what follows ESC [ or ESC O: parameters, then one final byte. A
// byte that cannot belong to the sequence is left for the next key.
void ConsumeControlSequence() {
  int byte = NextInputByte(kSequenceGapMs);
  if (byte == '[') {  // the Linux console's F1..F5: ESC [ [ A .. ESC [ [ E
    NextInputByte(kSequenceGapMs);
    return;
  }
  while (IsParameterByte(byte)) byte = NextInputByte(kSequenceGapMs);
  if (byte >= 0 && !IsFinalByte(byte)) PutBackInputByte(byte);
}

// The continuation bytes of a UTF-8 character that begins with lead.
void ConsumeUtf8Rest(int lead) {
  const int rest = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : 1;
  for (int i = 0; i < rest; ++i) {
    const int byte = NextInputByte(kSequenceGapMs);
    if (byte < 0) return;
    if ((byte & 0xc0) != 0x80) {
      PutBackInputByte(byte);
      return;
    }
  }
}

bool IsUtf8Lead(int byte) {
  return byte >= 0xc2 && byte <= 0xf4;
}

// Reads the rest of the keystroke that begins with first.
void ConsumeRestOfKey(int first) {
  if (IsUtf8Lead(first)) {
    ConsumeUtf8Rest(first);
    return;
  }
  if (first != kEscape) return;
  const int next = NextInputByte(kSequenceGapMs);
  if (next < 0) return;  // Escape alone
  if (next == '[' || next == 'O') {
    ConsumeControlSequence();
  } else if (next == kEscape) {
    PutBackInputByte(next);  // Escape pressed twice: two keys
  } else if (IsUtf8Lead(next)) {
    ConsumeUtf8Rest(next);  // Alt with a UTF-8 character
  }
  // Any other byte: Alt with that key, consumed with the Escape.
}

// Waits up to timeout_ms for input and drops the terminal's replies at its
// front. True when a key, or the end of input, is then waiting; the key's
// bytes are handed back for reading.
bool TerminalKeyWaiting(int timeout_ms) {
  for (;;) {
    const int first = NextInputByte(timeout_ms);
    if (first == kNoInputYet) return false;
    if (first == kInputEnded) return true;  // the end stays: the next read sees it again
    std::string bytes(1, static_cast<char>(first));
    InputPiece piece = FirstInputPiece(bytes);
    // A reply arrives in one piece; a gap ends a key such as Escape alone.
    while (piece.kind == InputPieceKind::kIncomplete) {
      const int next = NextInputByte(kSequenceGapMs);
      if (next < 0) break;
      bytes.push_back(static_cast<char>(next));
      piece = FirstInputPiece(bytes);
    }
    if (piece.kind == InputPieceKind::kReport) {
      if (IsAttributesReply(std::string_view(bytes).substr(0, piece.length)))
        ++late_attributes_replies;
      UnreadInput(std::string_view(bytes).substr(piece.length));
      continue;
    }
    UnreadInput(bytes);
    return true;
  }
}

}  // namespace

int getch() {
  UseTerminalMode(TerminalMode::kKeys);
  std::fflush(stdout);
  for (;;) {
    if (TerminalKeyWaiting(kScreenPollMs)) {
      const int first = NextInputByte(0);
      if (first == kInputEnded) return -1;
      ConsumeRestOfKey(first);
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

int LateAttributesReplies() {
  return late_attributes_replies;
}

void SetScreenKeySource(bool (*available)(), void (*take)()) {
  screen_key_available = available;
  screen_take_key = take;
}

}  // namespace platform
