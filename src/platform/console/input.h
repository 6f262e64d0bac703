#pragma once
// Standard input, one byte at a time, shared by keystrokes and typed lines.
//
// Bytes are read straight from the descriptor, never through a stdio buffer,
// so that whatever follows a typed line (keys typed ahead, the rest of a
// pipe) is still there for the next keystroke. The descriptor stays blocking;
// waits are polls with a timeout.

#include <chrono>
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

// A frame loop that sleeps to each retrace can watch standard input in the
// same sleep, so that it wakes once a frame: the look for input just after
// the sleep is then answered from what the sleep saw, without asking the
// kernel again. Input that comes after the sleep is seen at the next one.
//
// StartWatchingInput: called when such a loop starts (a screen opens); a
// standard input that cannot be watched (a regular file) is simply not.
// StopWatchingInput: when it ends.
void StartWatchingInput();
void StopWatchingInput();

// Waits until `deadline` on the steady clock, or less: until input (or its
// end) arrives, or a signal. Returns false, at once, when it cannot watch
// (not started, or input is waiting already): the caller then sleeps its own
// way.
bool WaitForInputUntil(std::chrono::steady_clock::time_point deadline);

}  // namespace platform
