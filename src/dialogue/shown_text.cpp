/*
 * Copies text from left to right, deciding at each position whether to pass, double or escape what
 * starts there. ASCII bytes are judged alone, the others by the UTF-8 sequence they begin. Each
 * turn consumes at least one byte, so the loop ends on any input.
 */
#include "dialogue/shown_text.h"

#include <cstddef>
#include <cstdint>

namespace dialogue {
namespace {

// The length of the valid UTF-8 sequence at the start of `text` (shortest
// form, no surrogates, at most U+10FFFF), or 0.
std::size_t Utf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  // Needs a non-empty text, which the caller's loop condition ensures.
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xbf;  // the second byte's range
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // shortest form
    if (lead == 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    // 0x80 to 0xbf only continue a sequence, 0xc0 and 0xc1 would start overlong forms, and 0xf5
    // and up lie past U+10FFFF.
    return 0;
  }
  // The size is tested first, so a sequence cut off by the end of the text is never read past it.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  return length;
}

void AppendEscaped(std::uint8_t byte, std::string& out) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 15]);
}

}  // namespace

std::string ShownText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[at]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7f) {
        AppendEscaped(byte, shown);
      } else {
        if (byte == '\\') shown.push_back('\\');
        shown.push_back(static_cast<char>(byte));
      }
      ++at;
      continue;
    }
    const std::size_t length = Utf8Length(text.substr(at));
    // U+0080..U+009F, the C1 controls, are 0xc2 0x80..0xc2 0x9f.
    const bool c1 = length == 2 && byte == 0xc2 && static_cast<std::uint8_t>(text[at + 1]) <= 0x9f;
    if (length == 0 || c1) {
      // Only one byte is given up on when the sequence is invalid, so the next one gets its own
      // chance: 0xe2 0x82 'A' becomes "\xe2\x82A", with the letter kept.
      const std::size_t bytes = length == 0 ? 1 : length;
      for (std::size_t i = 0; i < bytes; ++i)
        AppendEscaped(static_cast<std::uint8_t>(text[at + i]), shown);
      at += bytes;
    } else {
      shown.append(text.substr(at, length));
      at += length;
    }
  }
  return shown;
}

}  // namespace dialogue
