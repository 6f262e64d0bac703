/*
 * Copies the globals that carry state from frame to frame into a plain value and writes them back.
 * The initialiser fills the struct by position, so its order must agree with the fields and with
 * the indices used on restoring.
 */
#include "frame_carry.h"

#include "display/kit.h"
#include "geometry/erase_boxes.h"
#include "object/object.h"

namespace frame_carry {

FrameCarry SaveFrameCarry() {
  return {
      {Object.Ax, Object.Ay, Object.Az},
      {LightSource.ax, LightSource.ay, LightSource.az},
      {eboxtop2, eboxbottom2, eboxleft2, eboxright2, eboxtop3, eboxbottom3, eboxleft3, eboxright3},
      HiddenPageOffs,
      VisiblePageOffs};
}

void RestoreFrameCarry(const FrameCarry& c) {
  Object.Ax = c.object_angles[0], Object.Ay = c.object_angles[1], Object.Az = c.object_angles[2];
  LightSource.ax = c.light_angles[0], LightSource.ay = c.light_angles[1];
  LightSource.az = c.light_angles[2];
  eboxtop2 = c.boxes[0], eboxbottom2 = c.boxes[1], eboxleft2 = c.boxes[2], eboxright2 = c.boxes[3];
  eboxtop3 = c.boxes[4], eboxbottom3 = c.boxes[5], eboxleft3 = c.boxes[6], eboxright3 = c.boxes[7];
  // Only the page offsets return, not the pixels, so a caller that needs the old page contents
  // must restore them itself.
  HiddenPageOffs = c.hidden;
  VisiblePageOffs = c.visible;
}

}  // namespace frame_carry
