#pragma once
// Text from outside (a typed name, a file or directory name) as it is shown:
// nothing in it can drive the terminal.
//
// Printable characters and valid UTF-8 pass as they are. Each byte of a
// control character, and each byte that is not part of valid UTF-8, is
// written as a backslash, 'x' and two lower-case hex digits:
//   - C0 controls (0x00..0x1f) and DEL (0x7f): ESC is "\x1b";
//   - C1 controls written in UTF-8 (U+0080..U+009F, 0xc2 0x80..0x9f):
//     CSI is "\xc2\x9b";
//   - any other byte outside valid UTF-8, such as a lone 0x9b (CSI to a
//     terminal in 8-bit mode) in a name from another encoding: "\x9b".
// A backslash itself is doubled, so the shown form reads back unambiguously.
#include <string>
#include <string_view>

namespace dialogue {

std::string ShownText(std::string_view text);

}  // namespace dialogue
