#pragma once
// Animated PNG in 8-bit palette colour, built one frame at a time as the
// chunks a muxer copies out: the header (IHDR, PLTE), then for each frame
// its control chunk and its compressed pixels (IDAT for the first, fdAT
// after it).
//
// The first frame is the whole picture; every later one is the smallest
// rectangle holding what changed since the frame before, put in place over
// it (blend "source") and then left there (dispose "none"). Nothing is ever
// cleared to the transparent background, and the palette has no alpha, so
// every frame shows opaque.
//
// A frame's chunks depend only on its page, the page before and its
// index: each frame has exactly one fdAT, so its sequence numbers are
// 2 index - 1 and 2 index. Frames can thus be built in any order, on any
// thread, each encoder building its own.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "palette_rgb.h"

namespace v10 {

// The frame delay, 1001/60000 s.
inline constexpr std::uint16_t kApngDelayNum = 1001, kApngDelayDen = 60000;

// IHDR and PLTE for pictures of width x height palette entries.
std::vector<std::uint8_t> ApngHeader(int width, int height, const std::array<Rgb8, 256>& rgb);

class ApngFrameEncoder {
 public:
  // Pages of page_width x page_height indices, written `scale` times
  // larger; `level` is zlib's compression level.
  ApngFrameEncoder(int page_width, int page_height, int scale, int level);
  ~ApngFrameEncoder();
  ApngFrameEncoder(const ApngFrameEncoder&) = delete;
  ApngFrameEncoder& operator=(const ApngFrameEncoder&) = delete;

  // The chunks of frame `index` into `out`: `before` is the page of frame
  // index - 1, or nullptr for frame 0. False when zlib fails or the index
  // is beyond what sequence numbers can count.
  bool Encode(const std::uint8_t* page, const std::uint8_t* before, std::uint32_t index,
              std::vector<std::uint8_t>& out);

 private:
  struct Zlib;
  int page_width_, page_height_, scale_;
  std::unique_ptr<Zlib> zlib_;
  std::vector<std::uint8_t> rows_;  // the rectangle as PNG rows, filter bytes first
};

}  // namespace v10
