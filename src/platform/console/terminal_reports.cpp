#include "platform/console/terminal_reports.h"

namespace platform {
namespace {

constexpr char kEscape = '\x1b';
constexpr char kBell = '\x07';

bool IsParameter(unsigned char byte) {
  return byte >= 0x30 && byte <= 0x3f;
}
bool IsIntermediate(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x2f;
}
bool IsFinal(unsigned char byte) {
  return byte >= 0x40 && byte <= 0x7e;
}

// ESC [ parameters intermediates final. Keys end in letters or '~' without a
// '?' in front; the replies asked for are told apart by marker and final.
InputPiece ControlSequence(std::string_view bytes) {
  std::size_t at = 2;
  while (at < bytes.size() && IsParameter(static_cast<unsigned char>(bytes[at]))) ++at;
  const std::size_t intermediates = at;
  while (at < bytes.size() && IsIntermediate(static_cast<unsigned char>(bytes[at]))) ++at;
  if (at == bytes.size()) return {};
  const char final = bytes[at];
  if (!IsFinal(static_cast<unsigned char>(final))) return {InputPieceKind::kKey, at};
  const bool private_marker = bytes.size() > 2 && bytes[2] == '?';
  const std::string_view between = bytes.substr(intermediates, at - intermediates);
  const bool report = (private_marker && (final == 'c' || final == 'S')) || final == 't' ||
                      (final == 'y' && between == "$");
  return {report ? InputPieceKind::kReport : InputPieceKind::kKey, at + 1};
}

// APC, DCS or OSC: everything up to ST (ESC \), or BEL for OSC.
InputPiece ControlString(std::string_view bytes, bool bell_ends) {
  for (std::size_t at = 2; at < bytes.size(); ++at) {
    if (bell_ends && bytes[at] == kBell) return {InputPieceKind::kReport, at + 1};
    if (bytes[at] != kEscape) continue;
    if (at + 1 == bytes.size()) return {};
    if (bytes[at + 1] == '\\') return {InputPieceKind::kReport, at + 2};
    return {InputPieceKind::kKey, at};  // not a string after all: a key and more
  }
  return {};
}

}  // namespace

bool IsAttributesReply(std::string_view piece) {
  return piece.starts_with("\x1b[?") && piece.ends_with('c');
}

InputPiece FirstInputPiece(std::string_view bytes) {
  if (bytes.empty()) return {};
  if (bytes[0] != kEscape) return {InputPieceKind::kKey, 1};
  if (bytes.size() == 1) return {};
  switch (bytes[1]) {
    case '[':
      return ControlSequence(bytes);
    case '_':
    case 'P':
      return ControlString(bytes, false);
    case ']':
      return ControlString(bytes, true);
    case kEscape:
      return {InputPieceKind::kKey, 1};  // Escape pressed twice: the first alone
    default:
      return {InputPieceKind::kKey, 2};  // Alt with a key
  }
}

}  // namespace platform
