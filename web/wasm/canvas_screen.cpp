/*
 * Supplies the callbacks by which the kit drives the canvas: opening resets the frame count,
 * presenting converts an indexed page into one reused RGBA buffer, closing leaves graphics mode.
 */
#include "wasm/canvas_screen.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "display/colour.h"
#include "wasm/imports.h"

namespace web {
namespace {

std::array<std::uint8_t, kPageBytes * 4> rgba;
std::uint32_t frames_shown = 0;

void Open() {
  frames_shown = 0;
  lumitrax_import_graphics(true);
}

void Present(const std::uint8_t* page, const std::uint8_t* palette) {
  // Expanding the 256 palette entries first leaves one table lookup and a four-byte copy per
  // pixel.
  std::array<std::array<std::uint8_t, 4>, 256> colors;
  for (std::size_t i = 0; i < colors.size(); ++i) {
    colors[i] = {ExpandComponent(palette[3 * i]), ExpandComponent(palette[3 * i + 1]),
                 ExpandComponent(palette[3 * i + 2]), 0xff};
  }
  for (std::size_t i = 0; i < kPageBytes; ++i) std::memcpy(&rgba[4 * i], colors[page[i]].data(), 4);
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
