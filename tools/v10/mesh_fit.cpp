#include "mesh_fit.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

namespace v10 {

namespace {

// Corners within a unit of a plane count as lying in it: rounding to whole
// units alone moves a corner of a flat face up to 0.87 units off its plane.
constexpr double kPlaneTolerance = 1.0;
// Each pass aims lower by how far the last was over; this many always suffice
// in practice, and more would only mean the limits cannot be met.
constexpr int kMaxPasses = 40;
// Meshes with more than this many times the polygon limit in triangles are
// simplified without first trying whether merging alone would do.
constexpr std::size_t kMergeFirstFactor = 8;

using Point = std::array<std::int32_t, 3>;

// One attempt at the object from a given set of triangles.
struct Attempt {
  V10Mesh mesh;
  std::size_t welded = 0, dropped = 0, flipped = 0, merged = 0, split = 0, largest = 0;
};

Attempt BuildObject(std::span<const Vec3> scaled, std::span<const Triangle> input) {
  Attempt out;
  // Round, and weld the vertices that round to the same point.
  std::map<Point, std::uint32_t> index_of;
  std::vector<Vec3> points;
  std::unordered_map<std::uint32_t, std::uint32_t> welded_index;
  auto weld = [&](std::uint32_t v) {
    const auto known = welded_index.find(v);
    if (known != welded_index.end()) return known->second;
    const Point p{static_cast<std::int32_t>(std::lround(scaled[v].x)),
                  static_cast<std::int32_t>(std::lround(scaled[v].y)),
                  static_cast<std::int32_t>(std::lround(scaled[v].z))};
    const auto [at, added] = index_of.emplace(p, static_cast<std::uint32_t>(points.size()));
    if (added) points.push_back({double(p[0]), double(p[1]), double(p[2])});
    welded_index.emplace(v, at->second);
    return at->second;
  };
  std::vector<Triangle> triangles;
  for (const Triangle& t : input) {
    const Triangle w{weld(t[0]), weld(t[1]), weld(t[2])};
    // Whole-number points: the cross product is exact, so zero means no area.
    const Vec3 n = Cross(points[w[1]] - points[w[0]], points[w[2]] - points[w[0]]);
    if (w[0] == w[1] || w[1] == w[2] || w[0] == w[2] || n == Vec3{}) {
      ++out.dropped;
      continue;
    }
    triangles.push_back(w);
  }
  out.welded = welded_index.size() - points.size();
  out.flipped = OrientOutward(points, triangles);
  out.merged = triangles.size();
  std::vector<Polygon> polygons = MergeCoplanar(points, triangles, kPlaneTolerance);
  out.split = SplitLongPolygons(polygons, MaxPolygonVertices);

  // Keep the polygons that have area and the vertices they use, in order.
  std::vector<std::int32_t> new_index(points.size(), -1);
  for (Polygon& p : polygons) {
    if (!LeadWithTurningCorner(points, p)) {
      ++out.dropped;
      continue;
    }
    V10Polygon polygon;
    for (std::uint32_t v : p) {
      if (new_index[v] < 0) {
        new_index[v] = static_cast<std::int32_t>(out.mesh.vertices.size());
        out.mesh.vertices.push_back({static_cast<std::int16_t>(points[v].x),
                                     static_cast<std::int16_t>(points[v].y),
                                     static_cast<std::int16_t>(points[v].z)});
      }
      polygon.corners.push_back(static_cast<std::int16_t>(new_index[v]));
    }
    out.largest = std::max(out.largest, p.size());
    out.mesh.polygons.push_back(std::move(polygon));
  }
  return out;
}

struct BitsHash {
  std::size_t operator()(const Vec3& v) const {
    std::uint64_t bits[3];
    std::memcpy(bits, &v, sizeof bits);
    return std::hash<std::uint64_t>()(bits[0] * 0x9E3779B97F4A7C15u ^
                                      bits[1] * 0xC2B2AE3D27D4EB4Fu ^ bits[2]);
  }
};

}  // namespace

FitResult FitMesh(const TriangleSoup& soup, const FitOptions& options,
                  const FitProgress& progress) {
  FitResult result;
  FitReport& report = result.report;
  auto step = [&](std::string_view what, double fraction) {
    if (progress) progress(what, fraction);
  };

  // Join vertices at exactly the same position: formats repeat a position
  // for every face, normal or texture seam that meets there.
  std::unordered_map<Vec3, std::uint32_t, BitsHash> joined;
  std::vector<Vec3> positions;
  std::vector<Triangle> triangles;
  for (const Triangle& t : soup.triangles) {
    Triangle j;
    for (int k = 0; k < 3; ++k) {
      const Vec3 p = soup.positions.at(t[k]);
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        result.error = "a vertex has a coordinate that is not a finite number";
        return result;
      }
      const auto [at, added] = joined.emplace(p, static_cast<std::uint32_t>(positions.size()));
      if (added) positions.push_back(p);
      j[k] = at->second;
    }
    if (j[0] == j[1] || j[1] == j[2] || j[0] == j[2]) {
      ++report.dropped;
      continue;
    }
    triangles.push_back(j);
  }
  report.input_vertices = positions.size();
  report.input_triangles = triangles.size();
  if (triangles.empty()) {
    result.error = "the mesh has no triangles";
    return result;
  }

  Vec3 low = positions[0], high = positions[0];
  for (const Vec3& p : positions) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  report.centre = (low + high) * 0.5;
  double farthest = 0;
  for (const Vec3& p : positions) farthest = std::max(farthest, Length(p - report.centre));
  if (!(farthest > 0) || !std::isfinite(farthest)) {
    result.error =
        farthest > 0 ? "the mesh is too large to measure" : "all vertices lie at one point";
    return result;
  }
  report.scale = options.radius / farthest;
  std::vector<Vec3> scaled(positions.size());
  std::vector<float> floats(positions.size() * 3);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    scaled[i] = (positions[i] - report.centre) * report.scale;
    floats[3 * i] = static_cast<float>(scaled[i].x);
    floats[3 * i + 1] = static_cast<float>(scaled[i].y);
    floats[3 * i + 2] = static_cast<float>(scaled[i].z);
  }
  std::vector<unsigned int> indices;
  indices.reserve(triangles.size() * 3);
  for (const Triangle& t : triangles) indices.insert(indices.end(), t.begin(), t.end());
  const float extent = meshopt_simplifyScale(floats.data(), positions.size(), 3 * sizeof(float));

  const auto max_vertices = static_cast<std::size_t>(options.max_vertices);
  const auto max_polygons = static_cast<std::size_t>(options.max_polygons);
  // Merging flat triangles may bring a mesh within the limits without any
  // simplification, but not one with many times more triangles than the
  // limit: those go to the simplifier at once, aiming at the limit.
  const bool merge_first = triangles.size() <= kMergeFirstFactor * max_polygons;
  std::size_t target = merge_first ? triangles.size() : std::min(max_polygons, triangles.size());
  std::vector<unsigned int> simplified(indices.size());
  for (int pass = merge_first ? 0 : 1; pass <= kMaxPasses; ++pass) {
    std::vector<Triangle> current;
    if (pass == 0) {
      step("rounding and merging", 0);
      current = triangles;
    } else {
      step("simplifying, pass " + std::to_string(pass), static_cast<double>(pass) / kMaxPasses);
      float error = 0;
      // No error bound: the limits must be met, and the error is reported.
      std::size_t count =
          meshopt_simplify(simplified.data(), indices.data(), indices.size(), floats.data(),
                           positions.size(), 3 * sizeof(float), target * 3, 1.0f, 0, &error);
      report.sloppy = count / 3 > target + target / 20 + 1;
      if (report.sloppy)
        count =
            meshopt_simplifySloppy(simplified.data(), indices.data(), indices.size(), floats.data(),
                                   positions.size(), 3 * sizeof(float), target * 3, 1.0f, &error);
      for (std::size_t i = 0; i + 2 < count; i += 3)
        current.push_back({simplified[i], simplified[i + 1], simplified[i + 2]});
      report.simplify_passes = pass;
      report.simplified_triangles = current.size();
      report.simplify_error = static_cast<double>(error) * extent;
    }
    Attempt attempt = BuildObject(scaled, current);
    const std::size_t vertices = attempt.mesh.vertices.size();
    const std::size_t polygons = attempt.mesh.polygons.size();
    if (vertices <= max_vertices && polygons <= max_polygons) {
      if (polygons == 0) {
        result.error = pass == 0 ? "nothing with an area is left after rounding to whole units"
                                 : "cannot be simplified to within " +
                                       std::to_string(max_polygons) + " polygons";
        return result;
      }
      result.mesh = std::move(attempt.mesh);
      report.welded = attempt.welded;
      report.dropped += attempt.dropped;
      report.flipped = attempt.flipped;
      report.merged_triangles = attempt.merged;
      report.split = attempt.split;
      report.largest_polygon = attempt.largest;
      result.ok = true;
      step("done", 1);
      return result;
    }
    // Aim lower, by how far this attempt was over, with a little to spare.
    const double over = std::max(static_cast<double>(polygons) / static_cast<double>(max_polygons),
                                 static_cast<double>(vertices) / static_cast<double>(max_vertices));
    const auto reached = std::min(target, std::max<std::size_t>(current.size(), 1));
    std::size_t next = static_cast<std::size_t>(static_cast<double>(reached) / over * 0.97);
    if (next >= target) next = target - std::max<std::size_t>(1, target / 20);
    if (next < 1 || target <= 1) break;
    target = next;
  }
  result.error = "cannot be simplified to within " + std::to_string(max_vertices) +
                 " vertices and " + std::to_string(max_polygons) + " polygons";
  return result;
}

}  // namespace v10
