#pragma once
// The text console of the demo's dialogue, over the terminal.
//
// Texts are printed with the C library (fputs on stdout). These operations
// flush stdout before they wait, so a prompt is on screen before its answer
// is read. When standard input is not a terminal, keys are its bytes and its
// end counts as a key, so a run fed from a pipe or /dev/null always finishes.
#include <string>

namespace platform {

// Clears the text screen and puts the cursor at the top left. Prints nothing
// when standard output is not a terminal.
void clrscr();

// Waits for one keystroke and reads it without echo. A key that the terminal
// sends as several bytes (arrows, function keys, Alt+key, a UTF-8 character)
// is consumed whole. Returns the key's first byte, 0 for a key that came from
// the open screen (a window), or -1 at the end of input.
int getch();

// Tests without waiting whether a key (or the end of input) is waiting in the
// terminal or in the open screen. The key stays there for getch.
bool kbhit();

// Reads one line with editing and echo and returns it exactly as typed
// without its line end. A line longer than any path (PATH_MAX bytes) is cut
// there, still too long to name a file, and the rest of it is read and
// dropped, in time linear in its length. Input that ends before any
// character gives an empty line.
std::string gets();

}  // namespace platform
