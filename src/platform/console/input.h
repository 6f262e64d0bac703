#pragma once
// Standard input, one byte at a time, shared by keystrokes and typed lines.
//
// Bytes are read straight from the descriptor, never through a stdio buffer,
// so that whatever follows a typed line (keys typed ahead, the rest of a
// pipe) is still there for the next keystroke. The descriptor stays blocking;
// waits are polls with a timeout.

#include <string_view>

namespace platform {

inline constexpr int kInputEnded = -1;  // end of input, or input that failed
inline constexpr int kNoInputYet = -2;  // nothing arrived in the time given

// Waits up to timeout_ms (negative: for ever) for one byte. Returns the byte
// (0..255), kInputEnded or kNoInputYet.
int NextInputByte(int timeout_ms);

// Like NextInputByte, but takes up to `size` bytes that are already there
// (at least one, waiting up to timeout_ms for it) into buffer. Returns how
// many, kInputEnded or kNoInputYet.
int NextInputBytes(char* buffer, int size, int timeout_ms);

// Hands one byte back: the next NextInputByte returns it first.
void PutBackInputByte(int byte);

// Hands bytes back that were read ahead (keys typed while a screen waited
// for its terminal's answers): they come next, in this order, before
// anything handed back earlier.
void UnreadInput(std::string_view bytes);

// True without waiting when a byte, or the end of input, is waiting.
bool InputWaiting();

// While a frame loop runs, a look for input without waiting (a key after
// each flip) can be answered without asking the kernel: a thread of its own
// sleeps until input comes and says so, and wakes for nothing else. The frame
// loop's process then wakes once a frame, at the retrace, and makes no call
// into the kernel for its keys until one is typed.
//
// StartWatchingInput: called when such a loop starts (a screen opens);
// StopWatchingInput: when it ends (the thread is gone on return).
void StartWatchingInput();
void StopWatchingInput();

}  // namespace platform
