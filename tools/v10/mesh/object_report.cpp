/*
 * Judges a mesh in two ways. The spin functions run the engine itself on the global Object, frame
 * by frame, and look at projected vertices or drawn pages, so they leave that shared object
 * changed. The others work on the V10Mesh alone: StudyObject gathers its facts in one pass over
 * the vertices and one over the polygons, then takes the inward count from InwardPolygons, which
 * weighs views from outside against the surface's own orientation.
 */
#include "mesh/object_report.h"

#include <algorithm>
#include <set>

#include "display/kit.h"
#include "frame/frame.h"
#include "geometry/transform.h"
#include "math/tables.h"
#include "mesh/outside_views.h"
#include "mesh/page_holes.h"
#include "mesh/polygonize.h"
#include "object/v10_reader.h"

namespace v10 {

// Takes no mesh: the global Object must already hold the one to follow. Each frame is stepped and
// rotated before its vertices are tested, so frame 1 is the first turned position, and the search
// stops at the first vertex found outside.
PageExit FollowSpinOnPage(int margin) {
  CreateLookupTables();
  PlaceObject();
  PageExit exit;
  for (int frame = 1; frame <= kSpinCycle; ++frame) {
    StepSpin();
    RotateObject();
    for (int i = 0; i < Object.NumOfVertices; ++i) {
      const VertexTYPE& v = Object.Vertex[i];
      // With a margin of 2 on a page 320 wide, columns 2..317 pass.
      if (v.Vsx < margin || v.Vsx > kPageWidth - 1 - margin || v.Vsy < margin ||
          v.Vsy > kPageHeight - 1 - margin)
        return {true, frame, i, v.Vsx, v.Vsy};
    }
  }
  return exit;
}

std::size_t SpinHolePixels(const V10Mesh& mesh) {
  // A mesh the reader refuses also gives 0, so 0 alone does not prove that the object was drawn
  // without holes.
  if (!ReadV10(EncodeV10(mesh), Object).ok) return 0;
  StartHeadlessScene();
  std::size_t holes = 0;
  for (int frame = 1; frame <= kSpinCycle; ++frame) {
    DrawNextFrame();
    x_page_flip(0, 0);
    // A pixel that stays open for ten frames counts ten times.
    holes += EnclosedBlackPixels(
        std::span<const std::uint8_t>(x_page_pixels(VisiblePageOffs), kPageWidth * kPageHeight),
        kPageWidth, kPageHeight);
  }
  return holes;
}

std::vector<bool> InwardPolygons(const V10Mesh& mesh) {
  // Vertices at one place are one point of the surface, whatever their index.
  std::map<std::array<std::int16_t, 3>, std::uint32_t> first_at;
  std::vector<std::uint32_t> point_of(mesh.vertices.size());
  std::vector<Vec3> points;
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
    // The index offered is the next free one; a place already known keeps its first. Vertices A,
    // B, A give point_of 0, 1, 0 and two points.
    const auto [at, added] =
        first_at.emplace(mesh.vertices[i], static_cast<std::uint32_t>(points.size()));
    if (added) points.push_back(ToVec3(mesh.vertices[i]));
    point_of[i] = at->second;
  }
  // The surface as the demo draws it, each polygon a fan around its first
  // corner; the fan's first triangle is the one the demo culls by.
  std::vector<Triangle> triangles;
  // Stays -1 where the first fan triangle collapses; such a polygon is never reported inward, even
  // if its later triangles get votes.
  std::vector<std::ptrdiff_t> lead(mesh.polygons.size(), -1);
  std::vector<std::size_t> polygon_of;
  for (std::size_t k = 0; k < mesh.polygons.size(); ++k) {
    const auto& c = mesh.polygons[k].corners;
    for (std::size_t j = 1; j + 1 < c.size(); ++j) {
      const Triangle t{point_of[c[0]], point_of[c[j]], point_of[c[j + 1]]};
      if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
      if (j == 1) lead[k] = static_cast<std::ptrdiff_t>(triangles.size());
      triangles.push_back(t);
      polygon_of.push_back(k);
    }
  }
  // A copy, so that a triangle whose corner order differs afterwards is one that had to be turned
  // round.
  std::vector<Triangle> oriented = triangles;
  OrientOutward(points, oriented);
  // What viewers all round see of a polygon decides; the surface's own
  // rule only where no view shows it.
  const Sightings sightings = LookFromOutside(points, triangles);
  std::vector<long> facing(mesh.polygons.size(), 0);
  for (std::size_t t = 0; t < triangles.size(); ++t) facing[polygon_of[t]] += sightings.facing[t];
  std::vector<bool> inward(mesh.polygons.size(), false);
  for (std::size_t k = 0; k < lead.size(); ++k) {
    if (lead[k] < 0) continue;
    // Votes of +5 and -8 sum to -3: inward. A sum of 0 falls to the orientation, also when front
    // and back votes cancel out.
    inward[k] = facing[k] != 0 ? facing[k] < 0 : oriented[lead[k]] != triangles[lead[k]];
  }
  return inward;
}

std::size_t CountInwardPolygons(const V10Mesh& mesh) {
  const std::vector<bool> inward = InwardPolygons(mesh);
  return static_cast<std::size_t>(std::count(inward.begin(), inward.end(), true));
}

ObjectFacts StudyObject(const V10Mesh& mesh) {
  ObjectFacts facts;
  facts.vertices = mesh.vertices.size();
  facts.polygons = mesh.polygons.size();
  std::set<std::array<std::int16_t, 3>> seen;
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
    const auto& v = mesh.vertices[i];
    for (int a = 0; a < 3; ++a) {
      // The first vertex sets both bounds; starting from 0 would stretch the box to the centre.
      facts.low[a] = i == 0 ? v[a] : std::min<int>(facts.low[a], v[a]);
      facts.high[a] = i == 0 ? v[a] : std::max<int>(facts.high[a], v[a]);
    }
    const double distance = Length(ToVec3(v));
    facts.radius = std::max(facts.radius, distance);
    if (distance > kMaxSoundDistance) ++facts.beyond_sound;
    // Three vertices at one place count as two duplicates.
    if (!seen.insert(v).second) ++facts.duplicates;
  }
  std::vector<bool> used(mesh.vertices.size(), false);
  for (const V10Polygon& p : mesh.polygons) {
    facts.corners += p.corners.size();
    facts.largest_polygon = std::max(facts.largest_polygon, p.corners.size());
    ++facts.sizes[p.corners.size()];
    for (std::int16_t v : p.corners) used[static_cast<std::size_t>(v)] = true;
    // Checked before corners 0..2 are read; short polygons still count in the sizes and mark their
    // vertices used.
    if (p.corners.size() < 3) {
      ++facts.too_few_corners;
      continue;
    }
    const Vec3 a = ToVec3(mesh.vertices[static_cast<std::size_t>(p.corners[0])]);
    const Vec3 b = ToVec3(mesh.vertices[static_cast<std::size_t>(p.corners[1])]);
    const Vec3 c = ToVec3(mesh.vertices[static_cast<std::size_t>(p.corners[2])]);
    // Zero for repeated corners or corners in a line, such as (0,0,0), (1,0,0), (2,0,0).
    if (Cross(b - a, c - a) == Vec3{}) ++facts.flat_lead;
  }
  facts.unused = static_cast<std::size_t>(std::count(used.begin(), used.end(), false));
  facts.inward = CountInwardPolygons(mesh);
  return facts;
}

}  // namespace v10
