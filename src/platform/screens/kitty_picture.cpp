#include "platform/screens/kitty_picture.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace platform::screens {
namespace {

// The base64 text of one escape sequence: at most 4096 bytes, and a whole
// number of 4-byte groups in all but the last.
constexpr std::size_t kPieceBytes = 3072;  // 4096 in base64

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendBase64(const std::uint8_t* bytes, std::size_t size, std::string& out) {
  std::size_t at = 0;
  for (; at + 3 <= size; at += 3) {
    const unsigned group = unsigned{bytes[at]} << 16 | unsigned{bytes[at + 1]} << 8 | bytes[at + 2];
    out.push_back(kBase64[group >> 18]);
    out.push_back(kBase64[group >> 12 & 63]);
    out.push_back(kBase64[group >> 6 & 63]);
    out.push_back(kBase64[group & 63]);
  }
  if (at < size) {
    const unsigned first = bytes[at];
    const unsigned second = at + 1 < size ? bytes[at + 1] : 0;
    const unsigned group = first << 16 | second << 8;
    out.push_back(kBase64[group >> 18]);
    out.push_back(kBase64[group >> 12 & 63]);
    out.push_back(at + 1 < size ? kBase64[group >> 6 & 63] : '=');
    out.push_back('=');
  }
}

}  // namespace

void KittyPictureEncoder::Encode(const std::uint8_t* page, const std::uint8_t* palette,
                                 const TerminalPicture& place, std::string& out) {
  const Rect& cells = place.cells;
  if (cells.w <= 0 || cells.h <= 0) return;
  std::uint8_t colours[768];
  for (int i = 0; i < 768; ++i) colours[i] = ExpandComponent(palette[i]);
  // Each page pixel a square of scale x scale: each line's pixels repeated,
  // then the line repeated.
  const std::size_t scale = static_cast<std::size_t>(std::max(place.scale, 1));
  const std::size_t line_bytes = kPageWidth * scale * 3;
  rgb_.resize(line_bytes * kPageHeight * scale);
  std::uint8_t* at = rgb_.data();
  for (int y = 0; y < kPageHeight; ++y) {
    std::uint8_t* const line = at;
    for (int x = 0; x < kPageWidth; ++x) {
      const std::uint8_t* colour = colours + 3 * page[y * kPageWidth + x];
      for (std::size_t i = 0; i < scale; ++i, at += 3) std::memcpy(at, colour, 3);
    }
    for (std::size_t i = 1; i < scale; ++i, at += line_bytes) std::memcpy(at, line, line_bytes);
  }
  uLongf deflated_size = compressBound(static_cast<uLong>(rgb_.size()));
  deflated_.resize(deflated_size);
  if (compress2(deflated_.data(), &deflated_size, rgb_.data(), static_cast<uLong>(rgb_.size()),
                Z_BEST_SPEED) != Z_OK)
    return;

  // a=T: transmit and show; f=24: RGB; o=z: deflated; i, p: the one image
  // and placement, replaced each time; q=2: no replies; C=1: the cursor
  // stays; X, Y: where in the first cell it starts; c, r: the cells it is
  // stretched over when no whole factor is known.
  for (std::size_t at = 0; at < deflated_size; at += kPieceBytes) {
    const std::size_t piece = std::min<std::size_t>(kPieceBytes, deflated_size - at);
    const bool last = at + piece == deflated_size;
    out += "\x1b_G";
    if (at == 0) {
      out += "a=T,f=24,o=z,i=1,p=1,C=1,s=";
      out += std::to_string(kPageWidth * scale);
      out += ",v=";
      out += std::to_string(kPageHeight * scale);
      if (place.scale > 0) {
        // Shown pixel for pixel, from this far into the cursor's cell.
        if (place.offset_x > 0) out += ",X=" + std::to_string(place.offset_x);
        if (place.offset_y > 0) out += ",Y=" + std::to_string(place.offset_y);
      } else {
        out += ",c=" + std::to_string(cells.w) + ",r=" + std::to_string(cells.h);
      }
      out += ',';
    }
    // The later pieces carry only q and m.
    out += last ? "q=2,m=0;" : "q=2,m=1;";
    AppendBase64(deflated_.data() + at, piece, out);
    out += "\x1b\\";
  }
}

}  // namespace platform::screens
