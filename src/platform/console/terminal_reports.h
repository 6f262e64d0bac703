#pragma once
// Telling a terminal's replies to queries apart from typed keys.
//
// A screen asks the terminal what it can draw, and the answers arrive on
// standard input among whatever is typed. Answers are escape sequences that
// no key sends: device attributes (CSI ? ... c), window and cell sizes
// (CSI ... t), graphics attributes (CSI ? ... S), mode reports
// (CSI ? ... $ y), and strings (APC, DCS, OSC, up to their terminator).
#include <cstddef>
#include <string_view>

namespace platform {

enum class InputPieceKind {
  kIncomplete,  // the start of an escape sequence that may still grow
  kKey,         // typed bytes (one byte, or a key's whole escape sequence)
  kReport,      // a terminal's reply
};

struct InputPiece {
  InputPieceKind kind = InputPieceKind::kIncomplete;
  std::size_t length = 0;  // bytes of `bytes` it takes; 0 when incomplete
};

// What the bytes at the start of `bytes` are. Empty input is incomplete.
InputPiece FirstInputPiece(std::string_view bytes);

// True for a device attributes reply (CSI ? ... c), the one every terminal
// sends and that a screen's questions end with.
bool IsAttributesReply(std::string_view piece);

// How many device attributes replies the console has dropped so far because
// they came while it waited for keys: answers that came too late for the
// screen that asked.
int LateAttributesReplies();

}  // namespace platform
