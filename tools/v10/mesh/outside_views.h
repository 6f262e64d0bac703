#pragma once
// Which triangles can be seen from outside the object at all: a part
// inside another (a piston in its cylinder) costs polygons, shows nowhere,
// and in the demo's far-to-near painting can even be drawn over the
// surface in front of it.
#include <cstddef>
#include <span>
#include <vector>

#include "mesh/polygonize.h"
#include "mesh/vec3.h"

namespace v10 {

struct Sightings {
  std::vector<bool> seen;
  // Per triangle: the pixels at which its front (the side its corners run
  // counter-clockwise on) faces the viewer, less those at which its back
  // does. Above 0: it faces outward where it shows; 0: it never shows.
  std::vector<long> facing;
};

// Looks at the triangles from evenly spread directions all round, each
// view a depth buffer of triangle numbers. A triangle counts as seen when
// it is the nearest at some pixel of some view, or, too small to cover a
// pixel's centre, when its centre is no farther than the nearest surface
// there by a pixel's width (and then its centre's pixel is its vote).
//
// Views are drawn side by side while their buffers and votes fit in
// `side_by_side_bytes`; past that, one at a time by all the workers
// together. Both give the same sightings.
inline constexpr std::size_t kSideBySideBytes = std::size_t{64} << 20;
Sightings LookFromOutside(std::span<const Vec3> points, std::span<const Triangle> triangles,
                          std::size_t side_by_side_bytes = kSideBySideBytes);

}  // namespace v10
