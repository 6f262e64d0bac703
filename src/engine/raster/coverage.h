#pragma once
// Front to back: which pixels of the page a triangle drawn since
// ClearCoverage (span_fill.h) has written, a bit per pixel, and two coarser
// views of the same bits that answer most questions in two comparisons:
// per line one run of pixels known to be covered, and per band of eight
// lines the pixels covered on all of its lines. Any 56 pixels of a line's
// bits come in one 64-bit read, so that what the coarse views cannot
// settle, a span or a box near the edge of what is covered, costs a few
// operations more. Table of the rasteriser's paths: raster/README.md.
#include <bit>
#include <cstdint>
#include <cstring>

#include "raster/gtriangle.h"

// Row y's bits: pixel x is bit x % 8 of byte x / 8. Eight bytes more than
// the page's 40 let a 64-bit window be read from any of them.
inline constexpr int kCoverageRowBytes = kPageWidth / 8 + 8;
static_assert(kPageWidth % 8 == 0);
extern std::uint8_t coverage[kPageHeight][kCoverageRowBytes];

// The bytes are read as little-endian words: bit k of the word read from
// byte b is pixel 8 * b + k.
static_assert(std::endian::native == std::endian::little);

// Per line y, pixels whole_left[y] .. whole_end[y]-1 are covered (none when
// the run is empty); per band b, lines 8b .. 8b+7, pixels band_left[b] ..
// band_end[b]-1 are covered on every one of its lines: the common part of
// its lines' runs.
inline constexpr int kBandLines = 8;
inline constexpr int kBands = kPageHeight / kBandLines;
static_assert(kBands * kBandLines == kPageHeight);
extern std::int32_t whole_left[kPageHeight], whole_end[kPageHeight];
// Room for a whole number of four bands, the last two always empty.
inline constexpr int kBandSlots = 32;
alignas(16) extern std::int32_t band_left[kBandSlots];
alignas(16) extern std::int32_t band_end[kBandSlots];
// Per band, the bits of the pixels covered on all of its lines, laid out
// as a line's.
extern std::uint8_t band_coverage[kBands][kCoverageRowBytes];

// The bands that hold lines top..end-1 (0 <= top, end <= kPageHeight), as
// bits 0..kBands-1.
inline std::uint32_t BandsOfLines(int top, int end) {
  if (top >= end) return 0;
  const int a = top / kBandLines, b = (end - 1) / kBandLines;
  return static_cast<std::uint32_t>((std::uint64_t{2} << b) - (std::uint64_t{1} << a));
}

// Pixels that one window holds: seven bytes, whatever bit the window
// starts at within its first byte.
inline constexpr int kWindowPixels = 56;

// The 64 bits from byte x / 8 of a row, shifted so that bit 0 is pixel x
// (0 <= x < kPageWidth); bits beyond the row's 320 pixels mean nothing.
inline std::uint64_t CoverageWindow(const std::uint8_t* row, int x) {
  std::uint64_t bits;
  std::memcpy(&bits, row + (x >> 3), sizeof bits);
  return bits >> (x & 7);
}

// The n lowest bits (0 <= n <= 63).
inline std::uint64_t LowBits(int n) {
  return (std::uint64_t{1} << n) - 1;
}

// Whether pixels left..right-1 of lines top..end-1 are all covered
// (0 <= left, right <= kPageWidth, 0 <= top, end <= kPageHeight); an empty
// box is. The rows' windows are ANDed first and tested once.
inline bool BitsCovered(int top, int end, int left, int right) {
  for (int x = left; x < right; x += kWindowPixels) {
    const int n = right - x < kWindowPixels ? right - x : kWindowPixels;
    const int byte = x >> 3;
    std::uint64_t all = ~std::uint64_t{0};
    for (int y = top; y < end; ++y) {
      std::uint64_t bits;
      std::memcpy(&bits, coverage[y] + byte, sizeof bits);
      all &= bits;
    }
    const std::uint64_t wanted = LowBits(n);
    if (((all >> (x & 7)) & wanted) != wanted) return false;
  }
  return true;
}

// The same for lines top..end-1 of one band (top < end): the band's
// common run first, then the bits common to its lines, which settle a
// band's whole lines; only a part of a band needs its lines' own bits.
inline bool BandCovered(int top, int end, int left, int right) {
  const int band = top / kBandLines;
  if (left >= band_left[band] && right <= band_end[band]) return true;
  const std::uint8_t* const common = band_coverage[band];
  for (int x = left; x < right; x += kWindowPixels) {
    const int n = right - x < kWindowPixels ? right - x : kWindowPixels;
    const std::uint64_t wanted = LowBits(n);
    if ((CoverageWindow(common, x) & wanted) != wanted)
      return end - top < kBandLines && BitsCovered(top, end, x, right);
  }
  return true;
}
