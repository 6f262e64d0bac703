#include "display/kit.h"

#include <algorithm>
#include <cstring>

std::uint16_t HiddenPageOffs;
std::uint16_t VisiblePageOffs;

namespace {

alignas(64) std::uint8_t pages[2][kPageBytes + kPageSlack];
std::uint8_t kit_palette[kPaletteBytes];
const KitScreen* attached_screen = nullptr;
const KitScreen* open_screen = nullptr;

}  // namespace

void x_attach_screen(const KitScreen* screen) {
  attached_screen = screen;
}

std::uint8_t* x_page_pixels(std::uint16_t base) {
  return pages[base == kPage1Base ? 1 : 0];
}

const std::uint8_t* x_palette() {
  return kit_palette;
}

void x_text_init() {}

// Mode 1 (320 x 240, 256 colours) is the only mode there is; all display
// memory starts at colour 0.
void x_set_mode(int /*mode*/, int /*logicalscrwidth*/) {
  std::memset(pages, 0, sizeof pages);
  VisiblePageOffs = kPage0Base;
  HiddenPageOffs = kPage0Base;
  open_screen = attached_screen;
  if (open_screen != nullptr && open_screen->open != nullptr) open_screen->open();
}

void x_set_doublebuffer(int /*PageHeight*/) {
  VisiblePageOffs = kPage0Base;
  HiddenPageOffs = kPage1Base;
}

// The drawing operations ignore the clip rectangle.
void x_set_cliprect(int, int, int, int) {}

void x_put_pal_raw(const signed char* PalBuff, int NumColors, int StartColor) {
  const int first = std::clamp(StartColor, 0, 256);
  const int count = std::clamp(NumColors, 0, 256 - first);
  for (int i = 0; i < count * 3; ++i)
    kit_palette[first * 3 + i] = static_cast<std::uint8_t>(PalBuff[i] & 63);
}

namespace {

// Colour across bytes [0, n) of one row. The rows of an erase box are short
// (a few hundred bytes at most), too short for a string store to start up:
// 16-byte stores, the last one ending at the row's end.
void FillRow(std::uint8_t* row, int n, const std::uint8_t (&block)[16]) {
  if (n >= 16) {
    for (int x = 0; x < n - 16; x += 16) std::memcpy(row + x, block, 16);
    std::memcpy(row + n - 16, block, 16);
  } else if (n >= 8) {
    std::memcpy(row, block, 8);
    std::memcpy(row + n - 8, block, 8);
  } else {
    for (int x = 0; x < n; ++x) row[x] = block[0];
  }
}

}  // namespace

void x_rect_fill(int StartX, int StartY, int EndX, int EndY, std::uint16_t PageBase, int Color) {
  const int left = std::max(StartX, 0), right = std::min(EndX, kPageWidth);
  const int top = std::max(StartY, 0), bottom = std::min(EndY, kPageHeight);
  if (right <= left || bottom <= top) return;
  std::uint8_t block[16];
  std::memset(block, static_cast<std::uint8_t>(Color), sizeof block);
  std::uint8_t* page = x_page_pixels(PageBase);
  for (int y = top; y < bottom; ++y) FillRow(page + y * kPageWidth + left, right - left, block);
}

void x_put_pix(int X, int Y, std::uint16_t PgOfs, int Color) {
  if (X < 0 || X >= kPageWidth || Y < 0 || Y >= kPageHeight) return;
  x_page_pixels(PgOfs)[Y * kPageWidth + X] = static_cast<std::uint8_t>(Color);
}

// The pan offset is always (0, 0) here; the page just drawn is shown whole.
void x_page_flip(int /*x*/, int /*y*/) {
  std::swap(VisiblePageOffs, HiddenPageOffs);
  if (open_screen != nullptr && open_screen->present != nullptr)
    open_screen->present(x_page_pixels(VisiblePageOffs), kit_palette);
}

void x_text_mode() {
  std::memset(pages, 0, sizeof pages);
  if (open_screen != nullptr && open_screen->close != nullptr) open_screen->close();
  open_screen = nullptr;
}
