#include "wasm/canvas_screen.h"

#include <wasm_simd128.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "display/colour.h"
#include "geometry/erase_boxes.h"
#include "wasm/imports.h"

namespace web {
namespace {

// Pixels compared and widened together: the page's rows are 20 of them.
constexpr int kBlock = 16;
static_assert(kPageWidth % kBlock == 0);

// What the canvas was last handed: the RGBA pixels, the palette indices
// they were widened from and the palette they were widened through.
alignas(16) std::array<std::uint8_t, kPageBytes * 4> rgba;
alignas(16) std::array<std::uint8_t, kPageBytes> widened;
std::array<std::uint8_t, kPaletteBytes> widened_palette;
// Each palette entry as its four RGBA bytes, in memory order.
std::array<std::uint32_t, 256> colors;
// Each pair of neighbouring pixels' indices, the first in the low byte, as
// their two RGBA colours in memory order: one load widens two pixels. Half
// a megabyte, of which a frame touches the few pairs its colours make.
std::array<std::uint64_t, 256 * 256> pair_colors;
// False until the whole page has been widened since the mode was set.
bool whole_page_widened = false;
std::uint32_t frames_shown = 0;

void Open() {
  frames_shown = 0;
  whole_page_widened = false;
  lumitrax_import_graphics(true);
}

// True when the 16 bytes at a and b are the same: no bit of their xor set,
// a test of the xor itself, where all bytes equal also finds the zero bytes.
bool SameBlock(const std::uint8_t* a, const std::uint8_t* b) {
  return !wasm_v128_any_true(wasm_v128_xor(wasm_v128_load(a), wasm_v128_load(b)));
}

// True when the palettes at a and b are the same: 16 bytes a comparison,
// where the library's memcmp takes one.
bool SamePalette(const std::uint8_t* a, const std::uint8_t* b) {
  static_assert(kPaletteBytes % kBlock == 0);
  v128_t same = wasm_i8x16_splat(-1);
  for (int at = 0; at < kPaletteBytes; at += kBlock)
    same = wasm_v128_and(same, wasm_i8x16_eq(wasm_v128_load(a + at), wasm_v128_load(b + at)));
  return wasm_i8x16_all_true(same);
}

// The RGBA colours of pixels 4q..4q+3 of the block at `indices`: two
// pairs, each one load of its two colours.
inline v128_t FourColors(const std::uint8_t* indices) {
  std::uint16_t first, second;
  std::memcpy(&first, indices, 2);
  std::memcpy(&second, indices + 2, 2);
  return wasm_v128_load64_lane(&pair_colors[second], wasm_v128_load64_zero(&pair_colors[first]), 1);
}

void WidenBlock(const std::uint8_t* page, std::size_t at) {
  std::uint8_t* const out = &rgba[4 * at];
  for (std::size_t q = 0; q < kBlock / 4; ++q)
    wasm_v128_store(out + 16 * q, FourColors(page + at + 4 * q));
  wasm_v128_store(&widened[at], wasm_v128_load(page + at));
}

// The part of the page where the frame shown and the one before may differ:
// rows top..bottom-1, blocks of columns from `left` to `right`-1. Each page
// is blank outside the box of the frame drawn into it, so that is the two
// frames' boxes together: at the flip, box 2 is the frame just drawn and
// box 3 the frame the canvas holds.
struct Region {
  int top = kPageHeight, bottom = 0, left = kPageWidth, right = 0;

  void Add(int box_left, int box_top, int box_right, int box_bottom) {
    box_left = std::max(box_left, 0);
    box_top = std::max(box_top, 0);
    box_right = std::min(box_right, kPageWidth - 1);
    box_bottom = std::min(box_bottom, kPageHeight - 1);
    if (box_left > box_right || box_top > box_bottom) return;
    top = std::min(top, box_top);
    bottom = std::max(bottom, box_bottom + 1);
    left = std::min(left, box_left / kBlock * kBlock);
    right = std::max(right, (box_right / kBlock + 1) * kBlock);
  }
};

// Between two frames of the spin only the blocks of sixteen pixels inside
// the two frames' boxes that differ from what the canvas holds are widened
// again; the black around the object is left as it is. The first frame of a
// mode, or a new palette, widens the whole page.
void Present(const std::uint8_t* page, const std::uint8_t* palette) {
  if (!whole_page_widened || !SamePalette(widened_palette.data(), palette)) {
    std::memcpy(widened_palette.data(), palette, kPaletteBytes);
    for (std::size_t i = 0; i < colors.size(); ++i) {
      const std::array<std::uint8_t, 4> color = {ExpandComponent(palette[3 * i]),
                                                 ExpandComponent(palette[3 * i + 1]),
                                                 ExpandComponent(palette[3 * i + 2]), 0xff};
      std::memcpy(&colors[i], color.data(), 4);
    }
    for (std::size_t pair = 0; pair < pair_colors.size(); ++pair)
      pair_colors[pair] = std::uint64_t{colors[pair & 0xFF]} | std::uint64_t{colors[pair >> 8]}
                                                                   << 32;
    for (std::size_t at = 0; at < kPageBytes; at += kBlock) WidenBlock(page, at);
    whole_page_widened = true;
  } else {
    Region region;
    region.Add(eboxleft2, eboxtop2, eboxright2, eboxbottom2);
    region.Add(eboxleft3, eboxtop3, eboxright3, eboxbottom3);
    for (int y = region.top; y < region.bottom; ++y) {
      for (int x = region.left; x < region.right; x += kBlock) {
        const std::size_t at = static_cast<std::size_t>(y * kPageWidth + x);
        if (!SameBlock(&widened[at], page + at)) WidenBlock(page, at);
      }
    }
  }
  ++frames_shown;
  lumitrax_import_show(rgba.data());
}

// Text mode: the display memory is cleared.
void Close() {
  lumitrax_import_graphics(false);
}

}  // namespace

const KitScreen kCanvasScreen = {Open, Present, Close};

std::uint32_t FramesShown() {
  return frames_shown;
}

}  // namespace web
