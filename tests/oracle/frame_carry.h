#pragma once
// What one frame hands to the next: the object's and the light's angles,
// the erase-box history and which page is hidden. Every other per-frame
// field is written in a frame before it is read, so a frame run again from
// a restored carry is the same frame. Tests and the benchmark use it to
// draw one frame two ways, from the same start.
#include <cstdint>

namespace frame_carry {

struct FrameCarry {
  std::int16_t object_angles[3];
  std::int16_t light_angles[3];
  std::int16_t boxes[8];  // boxes 2 and 3: top, bottom, left, right
  std::uint16_t hidden, visible;
};

FrameCarry SaveFrameCarry();
void RestoreFrameCarry(const FrameCarry& carry);

}  // namespace frame_carry
