#pragma once
// The keyboard of the page: the bytes the terminal sends for each key, in
// the order they were typed, kept until the dialogue or the frame loop reads
// them. A page never waits, so nothing here blocks: the driver tests first.
#include <cstddef>
#include <cstdint>
#include <string>

namespace web {

// Called by the page for every key or paste. Bytes past a long backlog are
// dropped.
void PushInput(const std::uint8_t* bytes, std::size_t size);

// Whether a key is waiting. It stays there for getch.
bool kbhit();

// Reads one key without echo: an escape sequence (arrows, function keys) or
// a UTF-8 character is consumed whole. Returns its first byte, or -1 when no
// key is waiting.
int getch();

// Line editing with echo, as a terminal in line mode does it: Backspace
// takes back the last character, Ctrl-U the whole line, other control keys
// are ignored. Moves the waiting keys into `line` and returns true, with the
// line end echoed and consumed, once Enter ends it. Ctrl-D on an empty line
// ends it too, as the end of input does.
bool EditLine(std::string& line);

}  // namespace web
