// The encoder works band by band, six output lines at a time, at the page's
// own width: a band's lines come from at most seven page lines, and each
// page column becomes `scale` equal output columns, written as one repeat.
#include "platform/screens/sixel_picture.h"

#include <algorithm>

#include "platform/screens/append_number.h"

namespace platform::screens {
namespace {

constexpr int kBandLines = 6;

// `count` output columns of one sixel: "!count" and the sixel, or the sixel
// itself where that is no longer.
void AppendRun(char sixel, int count, std::string& out) {
  if (count > 3) {
    out.push_back('!');
    AppendNumber(count, out);
    out.push_back(sixel);
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

}  // namespace

void SixelEncoder::Encode(const std::uint8_t* page, const std::uint8_t* palette, int scale,
                          std::string& out) {
  scale = std::max(scale, 1);
  const int width = kPageWidth * scale;
  const int height = kPageHeight * scale;
  // DCS with a pixel aspect of 1:1 (9) and unwritten pixels left alone (1);
  // the raster attributes give the size and square pixels again.
  out += "\x1bP9;1q\"1;1;";
  AppendNumber(width, out);
  out.push_back(';');
  AppendNumber(height, out);
  defined_.fill(0);

  for (int top = 0; top < height; top += kBandLines) {
    // The page lines of this band, each with the sixel bits it fills.
    int source_line[kBandLines + 1];
    std::uint8_t line_bits[kBandLines + 1];
    int sources = 0;
    for (int bit = 0; bit < kBandLines && top + bit < height; ++bit) {
      const int line = (top + bit) / scale;
      if (sources == 0 || source_line[sources - 1] != line) {
        source_line[sources] = line;
        line_bits[sources] = 0;
        ++sources;
      }
      line_bits[sources - 1] = static_cast<std::uint8_t>(line_bits[sources - 1] | 1u << bit);
    }

    // Which colours the band holds, and where.
    int used = 0;
    for (int s = 0; s < sources; ++s) {
      const std::uint8_t* row = page + source_line[s] * kPageWidth;
      const std::uint8_t bits = line_bits[s];
      for (int x = 0; x < kPageWidth; ++x) {
        const std::uint8_t colour = row[x];
        if (!in_band_[colour]) {
          in_band_[colour] = 1;
          used_list_[used++] = colour;
          last_column_[colour] = x;
        }
        masks_[colour][x] = static_cast<std::uint8_t>(masks_[colour][x] | bits);
        last_column_[colour] = std::max(last_column_[colour], x);
      }
    }

    if (top > 0) out.push_back('-');  // to the next band
    for (int u = 0; u < used; ++u) {
      const std::uint8_t colour = used_list_[u];
      if (u > 0) out.push_back('$');  // back to the band's start
      out.push_back('#');
      AppendNumber(colour, out);
      if (!defined_[colour]) {
        defined_[colour] = 1;
        out += ";2;";
        AppendNumber(SixelPercent(palette[3 * colour] & 63), out);
        out.push_back(';');
        AppendNumber(SixelPercent(palette[3 * colour + 1] & 63), out);
        out.push_back(';');
        AppendNumber(SixelPercent(palette[3 * colour + 2] & 63), out);
        // Defining a register does not select it in every terminal (xterm
        // keeps drawing in the one before): select it again.
        out.push_back('#');
        AppendNumber(colour, out);
      }
      std::array<std::uint8_t, kPageWidth>& mask = masks_[colour];
      const int last = last_column_[colour];
      int x = 0;
      while (x <= last) {
        const std::uint8_t bits = mask[x];
        int end = x + 1;
        while (end <= last && mask[end] == bits) ++end;
        AppendRun(static_cast<char>('?' + bits), (end - x) * scale, out);
        x = end;
      }
      std::fill(mask.begin(), mask.begin() + last + 1, std::uint8_t{0});
      in_band_[colour] = 0;
    }
  }
  out += "\x1b\\";
}

}  // namespace platform::screens
