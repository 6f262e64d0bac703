#include "mesh_fit.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "object/v10_reader.h"
#include "object_report.h"
#include "shape_error.h"
#include "visibility.h"

namespace v10 {

namespace {

// Corners within a unit of a plane count as lying in it: rounding to whole
// units alone moves a corner of a flat face up to 0.87 units off its plane.
constexpr double kPlaneTolerance = 1.0;
// Simplification attempts for one method: the search halves the distance to
// the budget each time, so this many reach it from any mesh size.
constexpr int kMaxPasses = 40;
// Meshes with more than this many times the polygon limit in triangles are
// simplified without first trying whether merging alone would do.
constexpr std::size_t kMergeFirstFactor = 8;
// Keeping the topology, the search starts from the mesh simplified once to
// this many triangles: each attempt is then cheap, and the result the same.
constexpr std::size_t kPreReducedTriangles = 4000;
// Above this many triangles, the mesh is clustered to half as many before
// that first simplification.
constexpr std::size_t kClusterFirstTriangles = 250'000;
// The radius the simplification works at before the size is chosen.
constexpr double kWorkRadius = 300;
// Rounding keeps every vertex within 1023 units.
constexpr double kMaxRadius = 1000;
// A budget search stops once it is this close (a share of the target).
constexpr std::size_t kSearchPrecision = 64;

using Point = std::array<std::int32_t, 3>;

// One attempt at the object from a given set of triangles.
struct Attempt {
  V10Mesh mesh;
  std::vector<std::uint32_t> source_of;  // a source vertex behind each object vertex
  std::size_t welded = 0, dropped = 0, flipped = 0, merged = 0, split = 0, largest = 0;
  std::size_t repeated = 0;     // triangles on the corners of another
  std::size_t facing_away = 0;  // polygons left out for facing away both ways
  std::size_t turned = 0;       // polygons turned after joining
  std::size_t inward_left = 0;
};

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

// `final`: the object to be written, whose polygons are then also put
// through check's facing test (which only ever removes polygons, so the
// counts of a search attempt without it still hold).
Attempt BuildObject(std::span<const Vec3> scaled, std::span<const Triangle> input,
                    bool final = false) {
  Attempt out;
  // Round, and weld the vertices that round to the same point.
  std::map<Point, std::uint32_t> index_of;
  std::vector<Vec3> points;
  std::vector<std::uint32_t> source_of_point;
  std::unordered_map<std::uint32_t, std::uint32_t> welded_index;
  auto weld = [&](std::uint32_t v) {
    const auto known = welded_index.find(v);
    if (known != welded_index.end()) return known->second;
    const Point p{static_cast<std::int32_t>(std::lround(scaled[v].x)),
                  static_cast<std::int32_t>(std::lround(scaled[v].y)),
                  static_cast<std::int32_t>(std::lround(scaled[v].z))};
    const auto [at, added] = index_of.emplace(p, static_cast<std::uint32_t>(points.size()));
    if (added) {
      points.push_back({double(p[0]), double(p[1]), double(p[2])});
      source_of_point.push_back(v);
    }
    welded_index.emplace(v, at->second);
    return at->second;
  };
  std::vector<Triangle> triangles;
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
    const Vec3 n = Cross(points[w[1]] - points[w[0]], points[w[2]] - points[w[0]]);
    if (w[0] == w[1] || w[1] == w[2] || w[0] == w[2] || n == Vec3{}) {
      ++out.dropped;
      continue;
    }
    triangles.push_back(w);
  }
  out.welded = welded_index.size() - points.size();
  out.flipped = OrientOutward(points, triangles);
  // Where the surface is not closed and whole (clustering leaves such
  // places), the side a viewer sees is its outside.
  const Sightings sightings = LookFromOutside(points, triangles);
  for (std::size_t t = 0; t < triangles.size(); ++t)
    if (sightings.facing[t] < 0) {
      std::swap(triangles[t][1], triangles[t][2]);
      ++out.flipped;
    }
  out.merged = triangles.size();
  std::vector<Polygon> polygons = MergeCoplanar(points, triangles, kPlaneTolerance);
  out.split = SplitLongPolygons(polygons, MaxPolygonVertices);

  // Keep the polygons that have area and the vertices they use, in order.
  std::vector<std::int32_t> new_index(points.size(), -1);
  std::vector<std::uint32_t> point_of_vertex;
  for (Polygon& p : polygons) {
    if (!LeadWithTurningCorner(points, p)) {
      ++out.dropped;
      continue;
    }
    V10Polygon polygon;
    for (std::uint32_t v : p) {
      if (new_index[v] < 0) {
        new_index[v] = static_cast<std::int32_t>(out.mesh.vertices.size());
        // Only vertices within the format's range are ever kept: the
        // radius is at most 1000 units.
        out.mesh.vertices.push_back({static_cast<std::int16_t>(points[v].x),
                                     static_cast<std::int16_t>(points[v].y),
                                     static_cast<std::int16_t>(points[v].z)});
        out.source_of.push_back(source_of_point[v]);
        point_of_vertex.push_back(v);
      }
      polygon.corners.push_back(static_cast<std::int16_t>(new_index[v]));
    }
    out.largest = std::max(out.largest, p.size());
    out.mesh.polygons.push_back(std::move(polygon));
  }
  // Merging and cutting can leave a polygon whose lead triangle disagrees
  // with its neighbours; the object's own test has the last word.
  if (!final) return out;
  std::size_t removed = 0;
  out.turned = TurnInwardPolygons(points, point_of_vertex, out.mesh, out.inward_left, removed);
  if (removed > 0) {
    DropEmptyPolygons(out.mesh, out.source_of);
    out.facing_away = removed;
    out.inward_left = CountInwardPolygons(out.mesh);
  }
  return out;
}

// Positions that compare equal hash alike: -0 and +0 are one coordinate.
std::uint64_t HashOf(const Vec3& v) {
  const double zeroed[3] = {v.x + 0.0, v.y + 0.0, v.z + 0.0};
  std::uint64_t bits[3];
  std::memcpy(bits, zeroed, sizeof bits);
  const std::uint64_t h =
      bits[0] * 0x9E3779B97F4A7C15u ^ bits[1] * 0xC2B2AE3D27D4EB4Fu ^ bits[2] * 0x165667B19E3779F9u;
  return h ^ (h >> 29);
}

std::uint64_t HashOf(const Triangle& t) {
  const std::uint64_t h = (std::uint64_t{t[0]} << 32 | t[1]) * 0x9E3779B97F4A7C15u ^
                          std::uint64_t{t[2]} * 0xC2B2AE3D27D4EB4Fu;
  return h ^ (h >> 29);
}

// A hash table of numbers into `keys`, open and probed in a line, for the
// millions of corners of a large mesh: a third of the memory and time of
// a table of nodes.
template <typename Key>
class FlatIndex {
 public:
  // `keys` may grow while the table is in use, up to `most`.
  FlatIndex(const std::vector<Key>& keys, std::size_t most) : keys_(keys) {
    std::size_t size = 16;
    while (size < 2 * most) size *= 2;
    slots_.assign(size, kEmpty);
  }
  // The number of the first key equal to keys[i] offered so far, or i.
  std::uint32_t Offer(std::uint32_t i) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(HashOf(keys_[i])) & mask;;
         at = (at + 1) & mask) {
      if (slots_[at] == kEmpty) {
        slots_[at] = i;
        return i;
      }
      if (keys_[slots_[at]] == keys_[i]) return slots_[at];
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
  const std::vector<Key>& keys_;
  std::vector<std::uint32_t> slots_;
};

// Step 1: formats repeat a position for every face, normal or texture seam
// that meets there; one vertex per position. Triangles that lose a corner
// that way have no area and go, and so does a triangle on the corners of
// an earlier one, whichever way round.
bool JoinPositions(const TriangleSoup& soup, std::vector<Vec3>& positions,
                   std::vector<Triangle>& triangles, FitReport& report, std::string& error) {
  if (soup.positions.size() >= std::numeric_limits<std::uint32_t>::max() ||
      soup.triangles.size() >= std::numeric_limits<std::uint32_t>::max()) {
    error = "the mesh has more than 4 billion vertices or triangles";
    return false;
  }
  // Each source vertex's first equal in the source, then each of those its
  // number among the joined positions, given in the order corners use them.
  std::vector<std::uint32_t> equal_to(soup.positions.size());
  {
    FlatIndex<Vec3> first_equal(soup.positions, soup.positions.size());
    for (std::size_t i = 0; i < soup.positions.size(); ++i)
      equal_to[i] = first_equal.Offer(static_cast<std::uint32_t>(i));
  }
  constexpr std::uint32_t kNotYet = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> joined(soup.positions.size(), kNotYet);
  // Which corner sets have come already: only whether, never in what order.
  std::vector<Triangle> keys;
  keys.reserve(soup.triangles.size());
  FlatIndex<Triangle> seen(keys, soup.triangles.size());
  triangles.reserve(soup.triangles.size());
  for (const Triangle& t : soup.triangles) {
    Triangle j;
    for (int k = 0; k < 3; ++k) {
      const Vec3 p = soup.positions.at(t[k]);
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        error = "a vertex has a coordinate that is not a finite number";
        return false;
      }
      std::uint32_t& at = joined[equal_to[t[k]]];
      if (at == kNotYet) {
        at = static_cast<std::uint32_t>(positions.size());
        positions.push_back(p);
      }
      j[k] = at;
    }
    if (j[0] == j[1] || j[1] == j[2] || j[0] == j[2]) {
      ++report.dropped_degenerate;
      continue;
    }
    Triangle key = j;
    std::sort(key.begin(), key.end());
    keys.push_back(key);
    const auto number = static_cast<std::uint32_t>(keys.size() - 1);
    if (seen.Offer(number) != number) {
      ++report.dropped_repeated;
      keys.pop_back();
      continue;
    }
    triangles.push_back(j);
  }
  triangles.shrink_to_fit();
  report.input_vertices = positions.size();
  report.input_triangles = soup.triangles.size();
  if (triangles.empty()) {
    error = "the mesh has no triangles";
    return false;
  }
  return true;
}

// Step 2: the centre of the bounding box, the positions about it, and the
// distance of the farthest.
bool CentreOnBox(std::vector<Vec3>& positions, FitReport& report, double& farthest,
                 std::string& error) {
  Vec3 low = positions[0], high = positions[0];
  for (const Vec3& p : positions) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  report.centre = (low + high) * 0.5;
  farthest = 0;
  for (const Vec3& p : positions) farthest = std::max(farthest, Length(p - report.centre));
  if (!(farthest > 0) || !std::isfinite(farthest)) {
    error = farthest > 0 ? "the mesh is too large to measure" : "all vertices lie at one point";
    return false;
  }
  for (Vec3& p : positions) p = p - report.centre;
  return true;
}

// The centred positions with the farthest at `radius`, in one product each,
// so that a radius given as the source's own size gives back its numbers.
std::vector<Vec3> Scaled(std::span<const Vec3> centred, double farthest, double radius) {
  const double scale = radius / farthest;
  std::vector<Vec3> out(centred.size());
  for (std::size_t i = 0; i < centred.size(); ++i) out[i] = centred[i] * scale;
  return out;
}

// The object's polygons as the fans the demo draws, for measuring.
void FanTriangles(const V10Mesh& mesh, std::vector<Vec3>& points, std::vector<Triangle>& fans) {
  points.clear();
  fans.clear();
  for (const auto& v : mesh.vertices) points.push_back(ToVec3(v));
  for (const V10Polygon& p : mesh.polygons)
    for (std::size_t j = 1; j + 1 < p.corners.size(); ++j)
      fans.push_back({static_cast<std::uint32_t>(p.corners[0]),
                      static_cast<std::uint32_t>(p.corners[j]),
                      static_cast<std::uint32_t>(p.corners[j + 1])});
}

// The shape error against the source at a size: the source is made ready
// for measuring once for each size asked in a row, since the budget
// searches and the last measure often ask at the same size.
class SourceError {
 public:
  explicit SourceError(std::span<const Triangle> triangles) : triangles_(triangles) {}

  // `scaled`: the source's points at `radius`.
  ShapeError Of(std::span<const Vec3> scaled, double radius, const V10Mesh& mesh) {
    if (!surface_ || radius_ != radius) {
      surface_.reset();
      points_.assign(scaled.begin(), scaled.end());
      surface_.emplace(points_, triangles_);
      radius_ = radius;
    }
    std::vector<Vec3> points;
    std::vector<Triangle> fans;
    FanTriangles(mesh, points, fans);
    return MeasureShapeError(*surface_, points, fans);
  }

 private:
  std::span<const Triangle> triangles_;
  std::vector<Vec3> points_;
  double radius_ = 0;
  std::optional<PreparedSurface> surface_;
};

std::vector<Triangle> KeepSeen(std::span<const Vec3> points, std::span<const Triangle> triangles) {
  const std::vector<bool> seen = LookFromOutside(points, triangles).seen;
  std::vector<Triangle> kept;
  for (std::size_t t = 0; t < triangles.size(); ++t)
    if (seen[t]) kept.push_back(triangles[t]);
  return kept;
}

struct Limits {
  std::size_t vertices, polygons;
  bool Fit(const Attempt& a) const {
    return !a.mesh.polygons.empty() && a.mesh.vertices.size() <= vertices &&
           a.mesh.polygons.size() <= polygons;
  }
};

// The simplifiers, on positions as floats. The budget searches ask for the
// same targets again in each sizing round, so every result is kept.
class Simplifier {
 public:
  Simplifier(std::span<const Vec3> positions, std::span<const Triangle> triangles)
      : floats_(positions.size() * 3), count_(positions.size()) {
    for (std::size_t i = 0; i < positions.size(); ++i) {
      floats_[3 * i] = static_cast<float>(positions[i].x);
      floats_[3 * i + 1] = static_cast<float>(positions[i].y);
      floats_[3 * i + 2] = static_cast<float>(positions[i].z);
    }
    source_.indices = Indices(triangles);
  }

  // Simplify the source itself.
  void UseSource() { base_ = &source_; }
  // Simplify the source simplified once, keeping the topology, to about
  // `target` triangles.
  void UseReduced(std::size_t target) {
    if (reduced_target_ != target) {
      UseSource();
      // Keeping the topology costs time and memory in proportion to the
      // triangles; a mesh of millions is first brought down by clustering
      // to where its detail is still finer than the target can keep.
      if (base_triangles() > kClusterFirstTriangles) {
        reduced_.indices = Indices(Reduce(true, kClusterFirstTriangles / 2));
        reduced_.kept.clear();
        base_ = &reduced_;
      }
      const std::vector<Triangle> reduced = Reduce(false, target);
      base_ = &source_;
      reduced_.indices = Indices(reduced);
      reduced_.kept.clear();
      reduced_target_ = target;
    }
    base_ = &reduced_;
  }
  std::size_t base_triangles() const { return base_->indices.size() / 3; }

  // At most about `target` triangles: keeping the topology (which may stop
  // short of the target), or by clustering vertices on a grid.
  std::vector<Triangle> Reduce(bool cluster, std::size_t target) const {
    const std::vector<unsigned int>& base = base_->indices;
    if (target >= base_triangles()) return Triangles(base, base.size());
    const auto [at, added] = base_->kept.try_emplace({cluster, target});
    if (!added) return at->second;
    std::vector<unsigned int> out(base.size());
    float error = 0;
    // No error bound: the budget must be met; the shape error is measured.
    const std::size_t count =
        cluster ? meshopt_simplifySloppy(out.data(), base.data(), base.size(), floats_.data(),
                                         count_, 3 * sizeof(float), target * 3, 1.0f, &error)
                : meshopt_simplify(out.data(), base.data(), base.size(), floats_.data(), count_,
                                   3 * sizeof(float), target * 3, 1.0f, 0, &error);
    at->second = Triangles(out, count);
    return at->second;
  }

 private:
  struct Base {
    std::vector<unsigned int> indices;
    mutable std::map<std::pair<bool, std::size_t>, std::vector<Triangle>> kept;  // results
  };

  static std::vector<unsigned int> Indices(std::span<const Triangle> triangles) {
    std::vector<unsigned int> indices;
    indices.reserve(triangles.size() * 3);
    for (const Triangle& t : triangles) indices.insert(indices.end(), t.begin(), t.end());
    return indices;
  }
  static std::vector<Triangle> Triangles(const std::vector<unsigned int>& indices,
                                         std::size_t count) {
    std::vector<Triangle> t;
    for (std::size_t i = 0; i + 2 < count; i += 3)
      t.push_back({indices[i], indices[i + 1], indices[i + 2]});
    return t;
  }

  std::vector<float> floats_;
  std::size_t count_;
  Base source_, reduced_;
  const Base* base_ = &source_;
  std::size_t reduced_target_ = 0;  // 0: not reduced yet
};

struct Candidate {
  bool fits = false;
  bool clustered = false;
  bool short_of_budget = false;  // keeping the topology stopped before reaching the limits
  bool nothing_left = false;     // an attempt kept no polygon with an area
  std::vector<Triangle> triangles;
  Attempt attempt;
  int passes = 0;
  ShapeError error;
};

// Step 3, for one method: the largest target whose object stays within the
// limits, found by growing the target while it fits and halving the gap
// between the last that fitted and the first that did not.
Candidate FillBudget(const Simplifier& simplifier, bool cluster, std::span<const Vec3> scaled,
                     const Limits& limits, const FitProgress& step, double progress_from) {
  Candidate best;
  best.clustered = cluster;
  const std::size_t n = simplifier.base_triangles();
  std::size_t fitted = 0, failed = 0;  // targets; 0: none yet
  std::size_t target = n <= kMergeFirstFactor * limits.polygons ? n : std::min(n, limits.polygons);
  std::size_t last_count = 0;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    if (step)
      step(cluster ? "clustering, pass " + std::to_string(pass + 1)
                   : "simplifying, pass " + std::to_string(pass + 1),
           progress_from + 0.4 * pass / kMaxPasses);
    const bool whole = target >= n;
    std::vector<Triangle> triangles = simplifier.Reduce(cluster, target);
    // Clustering closes surfaces over what lay inside them: what no view
    // shows goes, and leaves its polygons to the budget.
    // if (!whole) triangles = KeepSeen(scaled, triangles);
    Attempt attempt = BuildObject(scaled, triangles);
    if (attempt.mesh.polygons.empty()) {
      best.nothing_left = true;
      break;  // fewer triangles leave no more
    }
    if (limits.Fit(attempt)) {
      if (target > fitted) {
        best.fits = true;
        best.triangles = std::move(triangles);
        best.attempt = std::move(attempt);
        best.passes = whole ? 0 : pass + 1;
      }
      fitted = target;
      if (whole) break;
      target = failed != 0 ? (fitted + failed) / 2 : std::min(n, target * 2);
    } else {
      // Keeping the topology can stop short: a smaller target that gives
      // no fewer triangles than the last shows it can go no further.
      if (!cluster && fitted == 0 && last_count != 0 && triangles.size() >= last_count) {
        best.short_of_budget = true;
        break;
      }
      last_count = triangles.size();
      failed = target;
      if (fitted != 0) {
        target = (fitted + failed) / 2;
      } else {
        const double over = std::max(static_cast<double>(attempt.mesh.polygons.size()) /
                                         static_cast<double>(limits.polygons),
                                     static_cast<double>(attempt.mesh.vertices.size()) /
                                         static_cast<double>(limits.vertices));
        const auto reached = std::min(target, std::max<std::size_t>(triangles.size(), 1));
        std::size_t next = static_cast<std::size_t>(static_cast<double>(reached) / over * 0.97);
        if (next >= target) next = target - std::max<std::size_t>(1, target / 20);
        target = next;
      }
    }
    if (target < 1) break;
    if (fitted != 0 && failed != 0 &&
        failed - fitted <= std::max<std::size_t>(1, fitted / kSearchPrecision))
      break;
  }
  if (!best.fits && !cluster) best.short_of_budget = true;
  return best;
}

// Step 4: the largest whole radius at which the object's vertices stay on
// the page, clear of its edges, through the whole spin.
double LargestRadiusOnPage(std::span<const Vec3> centred, double farthest, const Attempt& attempt) {
  auto on_page = [&](double radius) {
    V10Mesh probe;
    std::map<Point, int> seen;
    for (std::uint32_t s : attempt.source_of) {
      const Vec3 p = centred[s] * (radius / farthest);
      const Point q{static_cast<std::int32_t>(std::lround(p.x)),
                    static_cast<std::int32_t>(std::lround(p.y)),
                    static_cast<std::int32_t>(std::lround(p.z))};
      if (seen.emplace(q, 0).second)
        probe.vertices.push_back({static_cast<std::int16_t>(q[0]), static_cast<std::int16_t>(q[1]),
                                  static_cast<std::int16_t>(q[2])});
    }
    if (!ReadV10(EncodeV10(probe), Object).ok) return false;
    return !FollowSpinOnPage(kPageMargin).leaves;
  };
  int fits = 1, leaves = static_cast<int>(kMaxRadius) + 1;
  if (on_page(kMaxRadius)) return kMaxRadius;
  while (leaves - fits > 1) {
    const int middle = (fits + leaves) / 2;
    (on_page(middle) ? fits : leaves) = middle;
  }
  return fits;
}

bool WholeObjectOnPage(const V10Mesh& mesh) {
  return ReadV10(EncodeV10(mesh), Object).ok && !FollowSpinOnPage(kPageMargin).leaves;
}

// Step 3 as a whole: keeping the topology first; clustering where that
// cannot reach the budget or bends the shape beyond the warning level.
Candidate Simplify(Simplifier& simplifier, SourceError& source_error,
                   std::span<const Triangle> triangles, std::span<const Vec3> scaled, double radius,
                   const Limits& limits, const FitProgress& step) {
  simplifier.UseSource();
  if (triangles.size() > kPreReducedTriangles) {
    if (step) step("simplifying", 0.05);
    simplifier.UseReduced(kPreReducedTriangles);
  }
  Candidate keep = FillBudget(simplifier, false, scaled, limits, step, 0.1);
  if (keep.fits) keep.error = source_error.Of(scaled, radius, keep.attempt.mesh);
  if (keep.fits && keep.passes == 0) return keep;
  if (keep.fits && keep.error.mean <= kShapeWarning * radius) return keep;
  simplifier.UseSource();
  if (keep.nothing_left && keep.passes == 0) return keep;
  Candidate cluster = FillBudget(simplifier, true, scaled, limits, step, 0.5);
  if (cluster.fits) cluster.error = source_error.Of(scaled, radius, cluster.attempt.mesh);
  if (!cluster.fits || (keep.fits && keep.error.mean <= cluster.error.mean)) return keep;
  cluster.short_of_budget = keep.short_of_budget;
  return cluster;
}

// The source after steps 1 and 2.
struct Source {
  std::vector<Vec3> centred;
  std::vector<Triangle> triangles;
  double farthest = 0;
  std::vector<Vec3> At(double radius) const { return Scaled(centred, farthest, radius); }
};

// Step 3's start: a mesh that must be simplified hard is simplified, and
// measured, as the surface that can be seen: parts inside others take no
// budget.
void LeaveOutUnseen(Source& source, const Limits& limits, FitReport& report,
                    const FitProgress& step) {
  if (source.triangles.size() <= kMergeFirstFactor * limits.polygons) return;
  if (step) step("looking from all round", 0.02);
  const std::size_t before = source.triangles.size();
  source.triangles = KeepSeen(source.At(1), source.triangles);
  report.hidden = before - source.triangles.size();
}

// Steps 3 to 5: the size follows from the simplified vertices, and
// rounding at that size may change the counts, so the mesh is simplified
// again at the new size when it does. `radius` comes in as the size to
// work at (the given one, if any) and goes out as the size chosen.
bool SimplifyAndSize(const Source& source, SourceError& source_error, const Limits& limits,
                     bool radius_given, const FitProgress& step, Candidate& chosen, Attempt& object,
                     double& radius, std::string& error) {
  Simplifier simplifier(source.At(1), source.triangles);
  bool nothing_left = false;
  for (int round = 0; round < 3; ++round) {
    const std::vector<Vec3> scaled = source.At(radius);
    Candidate candidate =
        Simplify(simplifier, source_error, source.triangles, scaled, radius, limits, step);
    nothing_left = candidate.nothing_left;
    if (!candidate.fits) break;
    chosen = std::move(candidate);
    if (radius_given) {
      object = BuildObject(scaled, chosen.triangles, true);
      return true;
    }
    if (step) step("sizing", 0.9);
    double size = LargestRadiusOnPage(source.centred, source.farthest, chosen.attempt);
    for (int tries = 0; tries < 8 && size >= 1; ++tries, size -= 1) {
      Attempt sized = BuildObject(source.At(size), chosen.triangles, true);
      if (!limits.Fit(sized)) break;
      if (WholeObjectOnPage(sized.mesh)) {
        object = std::move(sized);
        radius = size;
        return true;
      }
    }
    radius = size;
  }
  if (chosen.fits)
    error = "cannot be sized to stay on the page within the limits";
  else if (nothing_left)
    error = "nothing with an area is left after rounding to whole units";
  else
    error = "cannot be simplified to within " + std::to_string(limits.vertices) + " vertices and " +
            std::to_string(limits.polygons) + " polygons";
  return false;
}

void Describe(const Candidate& chosen, const Attempt& object, FitReport& report) {
  report.simplify_passes = chosen.passes;
  report.clustered = chosen.clustered;
  report.topology_short = chosen.short_of_budget;
  report.simplified_triangles = chosen.triangles.size();
  report.welded = object.welded;
  report.dropped = object.dropped;
  report.repeated = object.repeated;
  report.facing_away = object.facing_away;
  report.flipped = object.flipped;
  report.turned_polygons = object.turned;
  report.inward_left = object.inward_left;
  report.merged_triangles = object.merged;
  report.split = object.split;
  report.largest_polygon = object.largest;
}

}  // namespace

namespace {

// Steps 1 and 2.
bool JoinAndCentre(const TriangleSoup& soup, Source& source, FitResult& result) {
  return JoinPositions(soup, source.centred, source.triangles, result.report, result.error) &&
         CentreOnBox(source.centred, result.report, source.farthest, result.error);
}

// Steps 3 to 6.
void FitJoined(Source& source, const FitOptions& options, const FitProgress& progress,
               FitResult& result) {
  FitReport& report = result.report;
  const Limits limits{static_cast<std::size_t>(options.max_vertices),
                      static_cast<std::size_t>(options.max_polygons)};
  LeaveOutUnseen(source, limits, report, progress);
  report.radius_given = options.radius > 0;
  double radius = report.radius_given ? std::min(options.radius, kMaxRadius) : kWorkRadius;
  Candidate chosen;
  Attempt object;
  SourceError source_error(source.triangles);
  if (!SimplifyAndSize(source, source_error, limits, report.radius_given, progress, chosen, object,
                       radius, result.error))
    return;
  Describe(chosen, object, report);
  report.radius = radius;
  report.scale = radius / source.farthest;

  // Step 6.
  if (progress) progress("measuring", 0.95);
  const ShapeError error = source_error.Of(source.At(radius), radius, object.mesh);
  report.shape_error = error.mean;
  report.shape_error_most = error.most;
  result.mesh = std::move(object.mesh);
  result.ok = true;
  if (progress) progress("done", 1);
}

}  // namespace

FitResult FitMesh(const TriangleSoup& soup, const FitOptions& options,
                  const FitProgress& progress) {
  FitResult result;
  Source source;
  if (JoinAndCentre(soup, source, result)) FitJoined(source, options, progress, result);
  return result;
}

FitResult FitMesh(TriangleSoup&& soup, const FitOptions& options, const FitProgress& progress) {
  FitResult result;
  Source source;
  const bool joined = JoinAndCentre(soup, source, result);
  soup = {};
  if (joined) FitJoined(source, options, progress, result);
  return result;
}

}  // namespace v10
