#pragma once
// Animated GIF89a of pages, looping forever, with the 256-entry palette
// exact (widened to 8 bits as palette_rgb.h does).
//
// After the first, each frame is stored as the smallest rectangle that holds
// every pixel that changed since the frame before, over a frame that stays
// in place: a decoder rebuilds every page exactly, and the static black
// background costs nothing.
//
// Delays are in hundredths of a second, and players treat a delay below 2
// as 10, so the demo's 59.94 frames a second cannot be stored: at 30 a
// second every second frame is kept with delays 3, 3, 4 repeating, at 50 a
// second five frames of every six with delay 2.
#include <cstdint>
#include <string>
#include <vector>

#include "plumbing/byte_sink.h"

struct GifFileType;

namespace v10 {

// The delay for the index-th frame (0-based) of a sequence, 0 when the
// frame is left out. rate: 30 or 50.
int GifDelayFor(int rate, long index);

class GifAnimation {
 public:
  // Pages of width x height indices, written `scale` times larger.
  GifAnimation(ByteSink sink, int width, int height, const std::uint8_t* palette, int scale);
  ~GifAnimation();
  GifAnimation(const GifAnimation&) = delete;
  GifAnimation& operator=(const GifAnimation&) = delete;

  // false once anything failed; error() tells what.
  bool Add(const std::uint8_t* page, int delay);
  bool Finish();
  const std::string& error() const { return error_; }

 private:
  bool Check(int status, const char* what);
  bool WriteRect(const std::uint8_t* page, int left, int top, int right, int bottom, int delay);

  ByteSink sink_;
  int width_, height_, scale_;
  GifFileType* gif_ = nullptr;
  std::vector<std::uint8_t> previous_;
  std::vector<std::uint8_t> row_;
  std::string error_;
  bool sink_failed_ = false;
};

}  // namespace v10
