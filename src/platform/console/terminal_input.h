#pragma once
// The terminal's input as the console sorts it (terminal_reports.h): keys
// for getch and kbhit, and the replies to a screen's questions, which are
// never keys. One sorter sees every byte, so that a reply that is still
// arriving when its screen stops asking is still known as a reply: getch
// and kbhit drop it, whenever and however slowly its bytes come.
#include <string>

#include "platform/console/terminal_reports.h"

namespace platform {

// A pause in the bytes this long ends an open sequence: Escape alone is a
// key once it has passed. A terminal sends a reply's bytes together, but a
// slow line may space them out by far more than a keyboard would.
inline constexpr int kSequenceGapMs = 200;

// Waits up to timeout_ms for the terminal's next reply (a cut one too). Keys
// that come before it are kept for getch, in order. False at the timeout or
// the end of input.
bool NextTerminalReply(int timeout_ms, InputPiece& reply);

// True while a sequence is half read: more of a reply may be on its way.
bool TerminalSequenceOpen();

// How many device attributes replies getch and kbhit have dropped so far:
// answers that came too late for the screen that asked.
int LateAttributesReplies();

}  // namespace platform
