#pragma once
// The page as the window shows it: enlarged by the largest whole factor that
// fits the window (at least 1), every page pixel a square of factor x factor
// window pixels, centred, with black all round. A window smaller than the
// page shows its middle, cut off at the edges.
//
// Only what changed is drawn again: the picture keeps the page and colours it
// last drew into an area, and a page that differs in a few pixels redraws and
// reports just the rectangles around them, one for each band of page lines
// that changed, so that only they go to the display server.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/screens/geometry.h"

namespace platform::screens {

// Where the enlarged page lies in a window of this size; x and y are negative
// when the window is smaller than the page.
Rect WindowPictureRect(int width, int height);

class WindowPicture {
 public:
  // Draws the page (320 x 240 palette indices) in these colours (one 32-bit
  // pixel value for each palette entry) into `pixels`, an area of width x
  // height 32-bit pixels whose rows are `pitch` bytes apart, and returns the
  // rectangle of the area that changed (w = 0: none). The whole area is drawn
  // when `whole` is set, on the first draw, and when the area (its place,
  // size or pitch) or the colours are not those of the last draw.
  Rect Draw(const std::uint8_t* page, const std::uint32_t* colours, std::uint8_t* pixels, int width,
            int height, int pitch, std::uint32_t black, bool whole = false);

  // The rectangles of the area the last Draw changed, inside the one it
  // returned, apart from each other: one a band of kBandLines page lines
  // that changed (the whole area when drawn whole). None when nothing did.
  std::span<const Rect> changed_parts() const { return {parts_.data(), part_count_}; }

  static constexpr int kBandLines = 16;

 private:
  // Draws the page rectangle `part` into the area.
  void DrawPart(const std::uint8_t* page, const std::uint32_t* colours, const Rect& part) const;
  // The window rectangle, inside the area, that the page rectangle covers.
  Rect InArea(const Rect& part) const;

  std::uint8_t* pixels_ = nullptr;
  int width_ = 0, height_ = 0, pitch_ = 0;
  Rect box_;
  int scale_ = 1;
  std::array<std::uint8_t, kPageWidth * kPageHeight> shown_{};
  std::array<std::uint32_t, 256> shown_colours_{};
  std::array<Rect, kPageHeight / kBandLines> parts_{};
  std::size_t part_count_ = 0;
};

// Pictures shown from a few buffers in turn, each drawn again only where the
// page differs from what it held (its own WindowPicture): what the display
// must be told changed when one is shown. That is what was drawn into it and
// everything shown from the others since it was last shown, for the display
// still holds the picture of another buffer.
class DamageBook {
 public:
  static constexpr std::size_t kMostBuffers = 4;
  // The rectangle to tell when buffer `shown` (below kMostBuffers) goes up
  // with `drawn` drawn into it (w = 0: none).
  Rect Shown(std::size_t shown, const Rect& drawn);
  // A buffer made anew, drawn whole: it owes nothing from before.
  void Forget(std::size_t buffer) { owed_[buffer] = Rect{}; }

 private:
  std::array<Rect, kMostBuffers> owed_{};
};

// Whether a picture at a scale of four may be drawn in AVX2 lanes where the
// processor has them (the default): eight page pixels at a time, 32 bytes to
// a store. Tests turn them off to run the plain form on this processor too.
// Returns the setting before.
bool AllowWindowLanes(bool allowed);

// The smallest rectangle holding both; w = 0 is none.
Rect RectUnion(const Rect& a, const Rect& b);

}  // namespace platform::screens
