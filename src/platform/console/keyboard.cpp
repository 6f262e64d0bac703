// Keystrokes from the terminal and from the open screen.
#include <cstdio>

#include "platform/console/console.h"
#include "platform/console/input.h"
#include "platform/console/terminal.h"
#include "platform/screen.h"

namespace platform {
namespace {

constexpr int kEscape = 0x1b;
// The bytes of one keystroke arrive together; a gap this long ends the key,
// so Escape pressed alone is still a key of its own.
constexpr int kSequenceGapMs = 50;
// How often a wait for a key also looks at the screen's own input.
constexpr int kScreenPollMs = 10;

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

}  // namespace

int getch() {
  UseTerminalMode(TerminalMode::kKeys);
  std::fflush(stdout);
  for (;;) {
    const int first = NextInputByte(kScreenPollMs);
    if (first == kInputEnded) return -1;
    if (first != kNoInputYet) {
      ConsumeRestOfKey(first);
      return first;
    }
    if (ScreenKeyAvailable()) {
      ScreenTakeKey();
      return 0;
    }
  }
}

bool kbhit() {
  UseTerminalMode(TerminalMode::kKeys);
  std::fflush(stdout);
  return InputWaiting() || ScreenKeyAvailable();
}

}  // namespace platform
