#pragma once
// Fitting any triangle mesh to the object format: centred on its bounding
// box, scaled so that its farthest vertex lies at a given radius, rounded to
// whole units, simplified until it is within the vertex and polygon limits,
// wound outward and merged back into convex polygons.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "object/object.h"
#include "polygonize.h"
#include "v10_mesh.h"
#include "vec3.h"

namespace v10 {

struct TriangleSoup {
  std::vector<Vec3> positions;
  std::vector<Triangle> triangles;
};

struct FitOptions {
  double radius = 300;
  int max_vertices = MaxVertices;
  int max_polygons = MaxPolygons;
};

// What the fit did, for the user and for tests.
struct FitReport {
  std::size_t input_vertices = 0;   // distinct positions used by triangles
  std::size_t input_triangles = 0;  // with three distinct corners
  Vec3 centre;
  double scale = 1;
  int simplify_passes = 0;               // 0: the mesh fitted as it was
  bool sloppy = false;                   // the topology-keeping simplifier could not get there
  std::size_t simplified_triangles = 0;  // triangles after the last simplification
  double simplify_error = 0;             // in object units
  std::size_t welded = 0;                // vertices that rounded onto another
  std::size_t dropped = 0;               // triangles and polygons without area
  std::size_t flipped = 0;               // triangles turned to face outward
  std::size_t merged_triangles = 0;      // triangles that went into the polygons
  std::size_t split = 0;                 // polygons cut for having too many corners
  std::size_t largest_polygon = 0;       // corners
};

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

}  // namespace v10
