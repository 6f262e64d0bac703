#pragma once
// Fitting any triangle mesh to the object format, in named steps:
//  1. join corners at one position, drop triangles without three corners;
//  2. centre on the bounding box;
//  3. a mesh far over the budget loses what cannot be seen from outside;
//     simplify to the vertex and polygon budget, as close under it as the
//     method gets: first keeping the topology; where that cannot reach the
//     budget or bends the shape too far, by vertex clustering, which
//     keeps the outline of many-part scenes, its surface closed (on the
//     grid, of several, that keeps the shape best) where that shows fewer
//     holes through the spin; the one nearer the source wins;
//  4. size: the largest whole radius at which every vertex stays on the page
//     through the whole spin, unless a radius is given;
//  5. round to whole units, wind outward, merge flat neighbours into convex
//     polygons, and turn any polygon that still faces inward by the same
//     test that `v10 check` makes;
//  6. measure the shape error against the source.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/polygonize.h"
#include "mesh/v10_mesh.h"
#include "mesh/vec3.h"
#include "object/object.h"

namespace v10 {

struct TriangleSoup {
  std::vector<Vec3> positions;
  std::vector<Triangle> triangles;
};

struct FitOptions {
  double radius = 0;  // 0: the largest that keeps the object on the page
  int max_vertices = MaxVertices;
  int max_polygons = MaxPolygons;
};

// What the fit did, for the user and for tests.
struct FitReport {
  std::size_t input_vertices = 0;   // distinct positions used by triangles
  std::size_t input_triangles = 0;  // as read
  Vec3 centre;
  double scale = 1;
  std::size_t dropped_degenerate = 0;    // source triangles without three distinct corners
  std::size_t dropped_repeated = 0;      // source triangles on the corners of an earlier one
  std::size_t hidden = 0;                // source triangles that no view from outside shows
  int simplify_passes = 0;               // 0: the mesh fitted as it was
  bool clustered = false;                // by vertex clustering, not keeping the topology
  bool topology_short = false;           // keeping the topology could not reach the budget
  std::size_t closed_openings = 0;       // loops of open edges that clustering left, capped
  std::size_t simplified_triangles = 0;  // triangles after simplification
  double radius = 0;                     // the farthest vertex from the centre, in units
  bool radius_given = false;             // by the caller, not chosen to fill the page
  std::size_t welded = 0;                // vertices that rounded onto another
  std::size_t dropped = 0;               // triangles and polygons that rounding left flat
  std::size_t repeated = 0;              // triangles that welding put on another's corners
  std::size_t facing_away = 0;           // polygons left out: inward whichever way they run
  double shape_error = 0;                // mean distance to the source surface and back, units
  double shape_error_most = 0;           // the largest such distance, units
  std::size_t flipped = 0;               // triangles turned to face outward
  std::size_t turned_polygons = 0;       // polygons turned after joining
  std::size_t inward_left = 0;           // polygons that still seem to face inward
  std::size_t merged_triangles = 0;      // triangles that went into the polygons
  std::size_t split = 0;                 // polygons cut for having too many corners
  std::size_t largest_polygon = 0;       // corners
};

// Above this share of the radius the shape error is worth a warning.
inline constexpr double kShapeWarning = 0.03;
// Kept clear at each edge of the page when the size is chosen, in pixels.
inline constexpr int kPageMargin = 2;

struct FitResult {
  bool ok = false;
  std::string error;  // why nothing could be made, when !ok
  V10Mesh mesh;
  FitReport report;
};

// Called with a short description of the current step and how far the
// whole fit has come, 0..1.
using FitProgress = std::function<void(std::string_view step, double fraction)>;

FitResult FitMesh(const TriangleSoup& soup, const FitOptions& options,
                  const FitProgress& progress = {});
// The same, freeing the soup's memory once its positions are joined.
FitResult FitMesh(TriangleSoup&& soup, const FitOptions& options, const FitProgress& progress = {});

}  // namespace v10
