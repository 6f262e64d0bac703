#pragma once
// What `v10 check` and `v10 info` find out about an object beyond what the
// reader refuses: how it sits on the page over the spin, which way its
// polygons face, vertices that are repeated or unused.
#include <array>
#include <cstddef>
#include <map>
#include <vector>

#include "mesh/v10_mesh.h"
#include "mesh/vec3.h"
#include "object/object.h"

namespace v10 {

// Farther than this from the centre, the projection is no longer sound.
inline constexpr double kMaxSoundDistance = 1023;

// The demo's spin repeats after this many frames: Ax and Ay return every
// 90 frames, Az every 120.
inline constexpr int kSpinCycle = 360;

struct PageExit {
  bool leaves = false;
  int frame = 0;  // the first frame (1-based) on which a vertex is off the page
  int vertex = 0;
  int column = 0, line = 0;
};

// Runs the demo's placement and spin over one whole cycle with the engine's
// own RotateObject on the global Object (which it leaves turned), and tells
// whether any vertex ever projects outside 0..319 x 0..239, or within
// `margin` pixels of its edge.
PageExit FollowSpinOnPage(int margin = 0);

// The pixels of the spin's pages, all frames together, that show the black
// of the background though the object is drawn all round them: the holes
// through which the demo shows nothing. Loads the mesh as the global Object.
std::size_t SpinHolePixels(const V10Mesh& mesh);

struct ObjectFacts {
  std::size_t vertices = 0, polygons = 0, corners = 0, largest_polygon = 0;
  std::array<int, 3> low{}, high{};          // bounding box
  double radius = 0;                         // farthest vertex from the centre
  std::size_t beyond_sound = 0;              // vertices farther than kMaxSoundDistance
  std::size_t duplicates = 0;                // vertices at the place of an earlier one
  std::size_t unused = 0;                    // vertices that no polygon uses
  std::size_t too_few_corners = 0;           // polygons of 0..2 corners: never drawn
  std::size_t flat_lead = 0;                 // polygons whose first three corners have no area
  std::size_t inward = 0;                    // polygons that seem to face inward
  std::map<std::size_t, std::size_t> sizes;  // corners -> polygons
};

ObjectFacts StudyObject(const V10Mesh& mesh);

// Polygons that face inward, as the demo culls them (by the first three
// corners): a polygon is inward when views from all round see its back
// more than its front (outside_views.h). One that no view shows is judged by
// its surface: made to agree across shared edges, each connected piece
// facing away from the centre by the sign of its signed volume.
std::size_t CountInwardPolygons(const V10Mesh& mesh);
// The same test, polygon by polygon.
std::vector<bool> InwardPolygons(const V10Mesh& mesh);

}  // namespace v10
