// Step 5 of the fit: round to whole units, wind outward, merge into convex
// polygons, and turn the ones that still face inward.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "mesh/fit_steps.h"
#include "mesh/object_report.h"
#include "mesh/outside_views.h"

namespace v10::fit {

namespace {

// Corners within a unit of a plane count as lying in it: rounding to whole
// units alone moves a corner of a flat face up to 0.87 units off its plane.
constexpr double kPlaneTolerance = 1.0;

// Reverses the polygons that `v10 check` would call inward, so that the two
// agree; the fan's lead corner is chosen again for the new order. A polygon
// that is called inward again after it was turned (its fan, bent by
// rounding, faces away whichever way it runs), or still after three
// rounds, is left out: cleared to no corners for the caller to remove. Returns how many were
// turned; `left` how many the test still calls inward at the end.
std::size_t TurnInwardPolygons(const std::vector<Vec3>& points,
                               const std::vector<std::uint32_t>& point_of_vertex, V10Mesh& mesh,
                               std::size_t& left, std::size_t& removed) {
  std::size_t turned = 0;
  std::vector<bool> was_turned(mesh.polygons.size(), false);
  for (int round = 0;; ++round) {
    const std::vector<bool> inward = InwardPolygons(mesh);
    left = static_cast<std::size_t>(std::count(inward.begin(), inward.end(), true));
    if (left == 0 || round == 6) break;
    for (std::size_t k = 0; k < mesh.polygons.size(); ++k) {
      if (!inward[k]) continue;
      // Turning others can make a neighbour seem inward in turn; after a
      // few rounds what is still inward goes.
      if (was_turned[k] || round >= 3) {
        mesh.polygons[k].corners.clear();
        ++removed;
        continue;
      }
      Polygon p;
      for (std::int16_t c : mesh.polygons[k].corners)
        p.push_back(point_of_vertex[static_cast<std::size_t>(c)]);
      std::reverse(p.begin(), p.end());
      if (!LeadWithTurningCorner(points, p)) continue;
      std::vector<std::int16_t> corners;
      for (std::uint32_t point : p) {
        const auto at = std::find(point_of_vertex.begin(), point_of_vertex.end(), point);
        corners.push_back(static_cast<std::int16_t>(at - point_of_vertex.begin()));
      }
      mesh.polygons[k].corners = std::move(corners);
      was_turned[k] = true;
      ++turned;
    }
  }
  return turned;
}

// Removes polygons without corners and the vertices no polygon uses.
void DropEmptyPolygons(V10Mesh& mesh, std::vector<std::uint32_t>& source_of) {
  std::erase_if(mesh.polygons, [](const V10Polygon& p) { return p.corners.empty(); });
  std::vector<std::int32_t> new_index(mesh.vertices.size(), -1);
  V10Mesh kept;
  std::vector<std::uint32_t> kept_source;
  for (V10Polygon& p : mesh.polygons)
    for (std::int16_t& c : p.corners) {
      const auto v = static_cast<std::size_t>(c);
      if (new_index[v] < 0) {
        new_index[v] = static_cast<std::int32_t>(kept.vertices.size());
        kept.vertices.push_back(mesh.vertices[v]);
        kept_source.push_back(source_of[v]);
      }
      c = static_cast<std::int16_t>(new_index[v]);
    }
  mesh.vertices = std::move(kept.vertices);
  source_of = std::move(kept_source);
}
// The triangles on whole-unit points: vertices that round to the same
// point are one, and triangles left without area or on the corners of
// another go.
struct Rounded {
  std::vector<Vec3> points;
  std::vector<std::uint32_t> source_of_point;  // a source vertex behind each point
  std::vector<Triangle> triangles;
};

Rounded RoundAndWeld(std::span<const Vec3> scaled, std::span<const Triangle> input, Attempt& out) {
  Rounded r;
  std::map<Point, std::uint32_t> index_of;
  std::unordered_map<std::uint32_t, std::uint32_t> welded_index;
  auto weld = [&](std::uint32_t v) {
    const auto known = welded_index.find(v);
    if (known != welded_index.end()) return known->second;
    const Point p{static_cast<std::int32_t>(std::lround(scaled[v].x)),
                  static_cast<std::int32_t>(std::lround(scaled[v].y)),
                  static_cast<std::int32_t>(std::lround(scaled[v].z))};
    const auto [at, added] = index_of.emplace(p, static_cast<std::uint32_t>(r.points.size()));
    if (added) {
      r.points.push_back({double(p[0]), double(p[1]), double(p[2])});
      r.source_of_point.push_back(v);
    }
    welded_index.emplace(v, at->second);
    return at->second;
  };
  std::set<Triangle> corner_sets;
  for (const Triangle& t : input) {
    const Triangle w{weld(t[0]), weld(t[1]), weld(t[2])};
    // Simplification and welding can put two triangles on one set of
    // corners, often facing opposite ways: one of them is enough.
    Triangle key = w;
    std::sort(key.begin(), key.end());
    if (!corner_sets.insert(key).second) {
      ++out.repeated;
      continue;
    }
    // Whole-number points: the cross product is exact, so zero means no area.
    const Vec3 n = Cross(r.points[w[1]] - r.points[w[0]], r.points[w[2]] - r.points[w[0]]);
    if (w[0] == w[1] || w[1] == w[2] || w[0] == w[2] || n == Vec3{}) {
      ++out.dropped;
      continue;
    }
    r.triangles.push_back(w);
  }
  out.welded = welded_index.size() - r.points.size();
  return r;
}

// Neighbours made to agree and each piece turned outward; where the
// surface is not closed and whole (clustering leaves such places), the
// side a viewer sees is its outside.
void WindOutward(std::span<const Vec3> points, std::vector<Triangle>& triangles, Attempt& out) {
  out.flipped = OrientOutward(points, triangles);
  const Sightings sightings = LookFromOutside(points, triangles);
  for (std::size_t t = 0; t < triangles.size(); ++t)
    if (sightings.facing[t] < 0) {
      std::swap(triangles[t][1], triangles[t][2]);
      ++out.flipped;
    }
}

// The loops of edges that only one side of the surface reaches: each
// boundary edge a->b of a triangle without a b->a, chained head to tail;
// a walk that comes back to a corner it passed cuts off that loop.
std::vector<Polygon> OpenEdgeLoops(std::span<const Triangle> triangles) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> runs;  // a->b less b->a
  for (const Triangle& t : triangles)
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t a = t[k], b = t[(k + 1) % 3];
      ++runs[{a, b}];
      --runs[{b, a}];
    }
  std::map<std::uint32_t, std::vector<std::uint32_t>> from;  // open edges by their start
  for (const auto& [edge, count] : runs)
    for (int i = 0; i < count; ++i) from[edge.first].push_back(edge.second);
  std::vector<Polygon> loops;
  for (auto& [start, ends] : from) {
    while (!ends.empty()) {
      Polygon path{start};
      std::map<std::uint32_t, std::size_t> at{{start, 0}};
      std::uint32_t v = start;
      for (;;) {
        const auto out_of = from.find(v);
        if (out_of == from.end() || out_of->second.empty()) break;  // an open chain: no loop
        const std::uint32_t w = out_of->second.back();
        out_of->second.pop_back();
        const auto seen = at.find(w);
        if (seen != at.end()) {
          loops.emplace_back(path.begin() + static_cast<std::ptrdiff_t>(seen->second), path.end());
          for (std::size_t i = seen->second + 1; i < path.size(); ++i) at.erase(path[i]);
          path.resize(seen->second + 1);
          v = w;
          if (w == start && ends.empty()) break;
          continue;
        }
        at.emplace(w, path.size());
        path.push_back(w);
        v = w;
      }
    }
  }
  return loops;
}

// Closes the openings of a clustered surface: where clustering moved a
// face's corners together, the faces round it are left with open edges.
// Each loop of open edges is capped by triangles that run against it, so
// that they face the way their neighbours do. Returns how many were closed.
std::size_t CloseOpenings(std::span<const Vec3> points, std::vector<Triangle>& triangles) {
  std::size_t closed = 0;
  for (Polygon& loop : OpenEdgeLoops(triangles)) {
    if (loop.size() < 3) continue;
    std::reverse(loop.begin(), loop.end());
    for (const Triangle& t : TriangulatePolygon(points, loop))
      if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) triangles.push_back(t);
    ++closed;
  }
  return closed;
}

// Keeps the polygons that have area and the vertices they use, in order.
// Returns the point behind each vertex of the object.
std::vector<std::uint32_t> KeepPolygonsWithArea(const Rounded& r, std::vector<Polygon>& polygons,
                                                Attempt& out) {
  std::vector<std::int32_t> new_index(r.points.size(), -1);
  std::vector<std::uint32_t> point_of_vertex;
  for (Polygon& p : polygons) {
    if (!LeadWithTurningCorner(r.points, p)) {
      ++out.dropped;
      continue;
    }
    V10Polygon polygon;
    for (std::uint32_t v : p) {
      if (new_index[v] < 0) {
        new_index[v] = static_cast<std::int32_t>(out.mesh.vertices.size());
        // Only vertices within the format's range are ever kept: the
        // radius is at most 1000 units.
        out.mesh.vertices.push_back({static_cast<std::int16_t>(r.points[v].x),
                                     static_cast<std::int16_t>(r.points[v].y),
                                     static_cast<std::int16_t>(r.points[v].z)});
        out.source_of.push_back(r.source_of_point[v]);
        point_of_vertex.push_back(v);
      }
      polygon.corners.push_back(static_cast<std::int16_t>(new_index[v]));
    }
    out.largest = std::max(out.largest, p.size());
    out.mesh.polygons.push_back(std::move(polygon));
  }
  return point_of_vertex;
}

}  // namespace

Attempt BuildObject(std::span<const Vec3> scaled, std::span<const Triangle> input, bool close,
                    bool final) {
  Attempt out;
  Rounded r = RoundAndWeld(scaled, input, out);
  WindOutward(r.points, r.triangles, out);
  if (close) out.closed = CloseOpenings(r.points, r.triangles);
  out.merged = r.triangles.size();
  std::vector<Polygon> polygons = MergeCoplanar(r.points, r.triangles, kPlaneTolerance);
  out.split = SplitLongPolygons(polygons, MaxPolygonVertices);
  const std::vector<std::uint32_t> point_of_vertex = KeepPolygonsWithArea(r, polygons, out);
  // Merging and cutting can leave a polygon whose lead triangle disagrees
  // with its neighbours; the object's own test has the last word.
  if (!final) return out;
  std::size_t removed = 0;
  out.turned = TurnInwardPolygons(r.points, point_of_vertex, out.mesh, out.inward_left, removed);
  if (removed > 0) {
    DropEmptyPolygons(out.mesh, out.source_of);
    out.facing_away = removed;
    out.inward_left = CountInwardPolygons(out.mesh);
  }
  return out;
}

}  // namespace v10::fit
