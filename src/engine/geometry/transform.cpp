#include "geometry/transform.h"

#include <algorithm>

#include "geometry/erase_boxes.h"
#include "geometry/turn_lanes.h"
#include "object/object.h"

void RotateObject() {
  const TurnAngles angles = FetchTurnAngles(Object.Ax, Object.Ay, Object.Az);
  // Locals, not the globals: the 32-bit stores into the vertices could
  // otherwise be taken to change the position.
  const Fixedpoint Ox = Object.Ox, Oy = Object.Oy, Oz = Object.Oz;
  const int n = Object.NumOfVertices;
  // The box starts empty: 320 and 240 at its near sides, 0 at its far ones.
  ScreenBoxLanes box;
  std::fill_n(box.left, kTurnLanes, 320);
  std::fill_n(box.right, kTurnLanes, 0);
  std::fill_n(box.top, kTurnLanes, 240);
  std::fill_n(box.bottom, kTurnLanes, 0);
  // Eight vertices at a time come placed and boxed from the lanes, the few
  // after the last group one by one into lanes of their own; only their
  // stores into the vertex records are left.
  const auto store = [](const ProjectedEight& p, int k, VertexTYPE& v) {
    v.Vwx = p.turned.x[k];
    v.Vwy = p.turned.y[k];
    v.Vwz = p.turned.z[k];
    v.Vsx = static_cast<std::int16_t>(p.screen_x[k]);
    v.Vsy = static_cast<std::int16_t>(p.screen_y[k]);
    v.Vsz = static_cast<std::int16_t>(p.screen_z[k]);
  };
  ProjectedEight p;
  int i = 0;
  for (; i + kTurnLanes <= n; i += kTurnLanes) {
    TurnAndProjectEightVertices(angles, i, Ox, Oy, Oz, p, box);
    for (int k = 0; k < kTurnLanes; ++k) store(p, k, Object.Vertex[i + k]);
  }
  for (; i < n; ++i) {
    const int k = i % kTurnLanes;
    ProjectVertexIntoLane(angles, i, Ox, Oy, Oz, k, p, box);
    store(p, k, Object.Vertex[i]);
  }
  const auto least = [](const std::int32_t* lanes) {
    return static_cast<std::int16_t>(*std::min_element(lanes, lanes + kTurnLanes));
  };
  const auto most = [](const std::int32_t* lanes) {
    return static_cast<std::int16_t>(*std::max_element(lanes, lanes + kTurnLanes));
  };
  const std::int16_t left = least(box.left), right = most(box.right);
  const std::int16_t top = least(box.top), bottom = most(box.bottom);
  // One side of each coordinate only: an object wholly off one side leaves
  // an empty box or a box one pixel wide at the edge.
  eboxleft1 = std::max<std::int16_t>(left, 0);
  eboxtop1 = std::max<std::int16_t>(top, 0);
  eboxright1 = std::min<std::int16_t>(right, 319);
  eboxbottom1 = std::min<std::int16_t>(bottom, 239);
}
