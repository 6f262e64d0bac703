#pragma once
// The graphics kit over two pages in memory.
//
// A page is 240 lines of 320 pixels, stored row by row from the top, one
// 8-bit palette index a pixel. Pages are named by their page base: 0 for
// page 0 and 19200 (240 lines of 80 bytes) for page 1. The palette holds 256
// entries of red, green, blue, each 0..63.
//
// The kit only keeps memory; a screen (window, terminal, or none) presents
// the page shown and waits for the retrace. The screen is attached before
// x_set_mode; with none attached the kit draws headless and never waits.
#include <cstdint>

inline constexpr std::uint16_t kPage0Base = 0;
inline constexpr std::uint16_t kPage1Base = 19200;
inline constexpr int kPageWidth = 320;
inline constexpr int kPageHeight = 240;
inline constexpr int kPageBytes = kPageWidth * kPageHeight;
// Bytes after each page's last pixel that belong to no pixel: a wide store
// that reaches past the end of the last line may read them and write them
// back unchanged.
inline constexpr int kPageSlack = 64;
inline constexpr int kPaletteBytes = 768;

extern std::uint16_t HiddenPageOffs;   // the page to draw into
extern std::uint16_t VisiblePageOffs;  // the page on display

// What a screen does for the kit; chosen once, when the mode is set.
struct KitScreen {
  // Opens the screen at x_set_mode.
  void (*open)();
  // Presents a page with the palette (768 bytes of 6-bit components), then
  // returns at the next retrace. Called by every x_page_flip.
  void (*present)(const std::uint8_t* page, const std::uint8_t* palette);
  // Closes the screen at x_text_mode.
  void (*close)();
};

// nullptr: headless, no presentation and no waits.
void x_attach_screen(const KitScreen* screen);

void x_text_init();
void x_set_mode(int mode, int logicalscrwidth);
void x_set_doublebuffer(int PageHeight);
void x_set_cliprect(int left, int top, int right, int bottom);
void x_put_pal_raw(const signed char* PalBuff, int NumColors, int StartColor);
// Fills columns StartX..EndX-1 of lines StartY..EndY-1; nothing if either
// range is empty. Pixels off the page are left alone.
void x_rect_fill(int StartX, int StartY, int EndX, int EndY, std::uint16_t PageBase, int Color);
// Writes the low byte of Color at (X, Y); pixels off the page are left alone.
void x_put_pix(int X, int Y, std::uint16_t PgOfs, int Color);
void x_page_flip(int x, int y);
void x_text_mode();

// The pixels of the page with this base (any base other than page 1's names
// page 0), row by row, followed by kPageSlack bytes of slack.
std::uint8_t* x_page_pixels(std::uint16_t base);
// The kit's current palette, 768 bytes.
const std::uint8_t* x_palette();
