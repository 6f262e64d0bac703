#pragma once
// The frames the headless renderer shows for an object, and which of them a
// screenshot of the demo's window shows: the real window's pictures are
// checked against these, pixel for pixel.
#include <array>
#include <string>
#include <vector>

#include "display/palette.h"
#include "platform/screens/geometry.h"
#include "process.h"
#include "x_server.h"

namespace window_frames {

using test_support::Image;
using test_support::RunCommand;

constexpr int kPicturePixels = 320 * 240;
// The animation runs about 60 frames a second; the screenshots come within
// the first seconds of it.
constexpr int kReferenceFrames = 600;

// The frames the headless renderer shows for an object, each as RGB colours.
class ReferenceFrames {
 public:
  bool Load(const std::string& object = "cube.v10") {
    const test_support::CommandResult render =
        RunCommand({V10_BINARY, "render", LUMITRAX_OBJECTS_DIR "/" + object, "--frames",
                    std::to_string(kReferenceFrames), "-o", "-"});
    if (render.ShellStatus() != 0 ||
        render.out.size() != std::size_t{kReferenceFrames} * kPicturePixels)
      return false;
    indices_ = render.out;
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c)
        colours_[i][c] =
            platform::screens::ExpandComponent(static_cast<std::uint8_t>(palette[3 * i + c]));
    return true;
  }

  // The frame (from 1) that the picture inside `box` of the screenshot shows,
  // enlarged by box.w / 320 and with only black around it; 0 when none does.
  int Match(const Image& shot, const platform::screens::Rect& box) const {
    if (box.w % 320 != 0 || box.w / 320 != box.h / 240 || box.x + box.w > shot.width ||
        box.y + box.h > shot.height)
      return 0;
    const int scale = box.w / 320;
    // Every enlarged pixel must be one colour, and the bands black.
    std::vector<std::uint8_t> small(std::size_t{kPicturePixels} * 3);
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        const std::uint8_t* p = &shot.rgb[(std::size_t(y) * shot.width + x) * 3];
        const bool inside = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
        if (!inside) {
          if (p[0] != 0 || p[1] != 0 || p[2] != 0) return 0;
          continue;
        }
        std::uint8_t* q =
            &small[(std::size_t((y - box.y) / scale) * 320 + (x - box.x) / scale) * 3];
        if ((x - box.x) % scale == 0 && (y - box.y) % scale == 0) {
          q[0] = p[0], q[1] = p[1], q[2] = p[2];
        } else if (q[0] != p[0] || q[1] != p[1] || q[2] != p[2]) {
          return 0;
        }
      }
    }
    for (int frame = 0; frame < kReferenceFrames; ++frame) {
      const char* indices = indices_.data() + std::size_t(frame) * kPicturePixels;
      bool same = true;
      for (int i = 0; i < kPicturePixels && same; ++i) {
        const auto& colour = colours_[static_cast<std::uint8_t>(indices[i])];
        same = colour[0] == small[3 * i] && colour[1] == small[3 * i + 1] &&
               colour[2] == small[3 * i + 2];
      }
      if (same) return frame + 1;
    }
    return 0;
  }

 private:
  std::string indices_;
  std::array<std::array<std::uint8_t, 3>, 256> colours_{};
};

}  // namespace window_frames
