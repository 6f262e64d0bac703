// Step 3 of the fit: leave out what no view from outside shows, and
// simplify to the vertex and polygon budget.
#include <meshoptimizer.h>

#include <algorithm>
#include <cstring>

#include "mesh/fit_steps.h"
#include "mesh/object_report.h"
#include "mesh/outside_views.h"

namespace v10::fit {

namespace {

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
// Up to this many triangles the source is made ready for measuring while
// the simplifier works. Beyond it the two at once cost more memory (some
// 55 MB at 5M triangles) than the overlap saves time.
constexpr std::size_t kMostTrianglesPreparedAhead = 2'000'000;
// A closed clustered surface is taken over the open one while its shape
// error is at most this many times the open one's.
constexpr double kClosingErrorSlack = 1.05;
// Clustering grids tried for a closed surface, each on a box a step wider:
// from the box round the positions to one three times as wide.
constexpr int kWidenings = 26;
// A budget search stops once it is this close (a share of the target).
constexpr std::size_t kSearchPrecision = 64;

std::vector<Triangle> KeepSeen(std::span<const Vec3> points, std::span<const Triangle> triangles) {
  const std::vector<bool> seen = LookFromOutside(points, triangles).seen;
  std::vector<Triangle> kept;
  for (std::size_t t = 0; t < triangles.size(); ++t)
    if (seen[t]) kept.push_back(triangles[t]);
  return kept;
}

std::vector<unsigned int> Indices(std::span<const Triangle> triangles) {
  std::vector<unsigned int> indices;
  indices.reserve(triangles.size() * 3);
  for (const Triangle& t : triangles) indices.insert(indices.end(), t.begin(), t.end());
  return indices;
}

std::vector<Triangle> Triangles(const std::vector<unsigned int>& indices, std::size_t count) {
  std::vector<Triangle> t;
  for (std::size_t i = 0; i + 2 < count; i += 3)
    t.push_back({indices[i], indices[i + 1], indices[i + 2]});
  return t;
}

// Step 3, for one method: the largest target whose object stays within the
// limits, found by growing the target while it fits and halving the gap
// between the last that fitted and the first that did not.
Candidate FillBudget(const Simplifier& simplifier, bool cluster, bool close, int widen,
                     std::span<const Vec3> scaled, const Limits& limits, const FitProgress& step,
                     double progress_from, double progress_span) {
  Candidate best;
  best.clustered = cluster;
  best.closed = close;
  const std::size_t n = simplifier.base_triangles();
  std::size_t fitted = 0, failed = 0;  // targets; 0: none yet
  std::size_t target = n <= kMergeFirstFactor * limits.polygons ? n : std::min(n, limits.polygons);
  std::size_t last_count = 0;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    if (step)
      step(cluster ? "clustering, pass " + std::to_string(pass + 1)
                   : "simplifying, pass " + std::to_string(pass + 1),
           progress_from + progress_span * pass / kMaxPasses);
    const bool whole = target >= n;
    std::vector<Triangle> triangles = simplifier.Reduce(cluster, target, widen);
    Attempt attempt = BuildObject(scaled, triangles, close);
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

}  // namespace

Simplifier::Simplifier(std::span<const Vec3> positions, std::span<const Triangle> triangles)
    : floats_(positions.size() * 3), count_(positions.size()) {
  for (std::size_t i = 0; i < positions.size(); ++i) {
    floats_[3 * i] = static_cast<float>(positions[i].x);
    floats_[3 * i + 1] = static_cast<float>(positions[i].y);
    floats_[3 * i + 2] = static_cast<float>(positions[i].z);
  }
  std::array<float, 3> high{};
  for (std::size_t i = 0; i < count_; ++i)
    for (std::size_t k = 0; k < 3; ++k) {
      const float f = floats_[3 * i + k];
      low_[k] = i == 0 ? f : std::min(low_[k], f);
      high[k] = i == 0 ? f : std::max(high[k], f);
    }
  for (std::size_t k = 0; k < 3; ++k) extent_ = std::max(extent_, high[k] - low_[k]);
  source_.indices = Indices(triangles);
}

void Simplifier::UseReduced(std::size_t target) {
  if (reduced_target_ != target) {
    UseSource();
    // Keeping the topology costs time and memory in proportion to the
    // triangles; a mesh of millions is first brought down by clustering
    // to where its detail is still finer than the target can keep.
    if (base_triangles() > kClusterFirstTriangles) {
      reduced_.indices = Indices(Reduce(true, kClusterFirstTriangles / 2));
      reduced_.kept.clear();
      Compact(reduced_);
      base_ = &reduced_;
    }
    const std::vector<Triangle> reduced = Reduce(false, target);
    base_ = &source_;
    reduced_.indices = Indices(reduced);
    reduced_.kept.clear();
    Compact(reduced_);
    reduced_target_ = target;
  }
  base_ = &reduced_;
}

std::vector<Triangle> Simplifier::Reduce(bool cluster, std::size_t target, int widen) const {
  const std::vector<unsigned int>& base = base_->indices;
  if (target >= base_triangles()) return Triangles(base, base.size());
  const auto [at, added] = base_->kept.try_emplace({cluster, target, widen});
  if (!added) return at->second;
  std::vector<unsigned int> out(base.size());
  float error = 0;
  // The clustering divides the box round all the positions it is given: a
  // position that no triangle uses, beyond the corner, widens it.
  std::vector<float> widened;
  if (cluster && widen > 0) {
    widened = floats_;
    const float beyond = extent_ * kWidenStep * static_cast<float>(widen);
    for (std::size_t k = 0; k < 3; ++k) widened.push_back(low_[k] - beyond);
  }
  const float* positions = widened.empty() ? floats_.data() : widened.data();
  const std::size_t count = widened.empty() ? count_ : count_ + 1;
  // No error bound: the budget must be met; the shape error is measured.
  std::size_t kept = 0;
  if (cluster) {
    kept = meshopt_simplifySloppy(out.data(), base.data(), base.size(), positions, count,
                                  3 * sizeof(float), target * 3, 1.0f, &error);
  } else if (base_->original.empty()) {
    kept = meshopt_simplify(out.data(), base.data(), base.size(), floats_.data(), count_,
                            3 * sizeof(float), target * 3, 1.0f, 0, &error);
  } else {
    const Base& b = *base_;
    kept = meshopt_simplify(out.data(), b.compact_indices.data(), b.compact_indices.size(),
                            b.compact_floats.data(), b.original.size(), 3 * sizeof(float),
                            target * 3, 1.0f, 0, &error);
    for (std::size_t i = 0; i < kept; ++i) out[i] = b.original[out[i]];
  }
  at->second = Triangles(out, kept);
  return at->second;
}

// Keeping the topology, the simplifier gives the same triangles on a
// subset of the positions, in their order, whenever the subset holds:
//  - every position the triangles use;
//  - every other one at the same place as one of those (it joins
//    positions that compare equal, the first of them standing for all);
//  - on each axis the first position at the least value and the first at
//    the greatest (it measures in the box round all the positions, from
//    the first least value it meets).
// Positions that no triangle uses are otherwise never looked at, and the
// numbering keeps the order in which every comparison of numbers falls.
void Simplifier::Compact(Base& base) const {
  base.compact_indices.clear();
  base.original.clear();
  base.compact_floats.clear();
  auto at = [&](std::size_t v) {
    return std::array<float, 3>{floats_[3 * v], floats_[3 * v + 1], floats_[3 * v + 2]};
  };
  std::vector<std::uint8_t> keep(count_, 0);
  std::vector<std::array<float, 3>> used;
  for (unsigned int v : base.indices)
    if (keep[v] == 0) {
      keep[v] = 1;
      used.push_back(at(v));
    }
  // Ordered as `<` on floats orders them: -0 and +0 are one place, as the
  // simplifier's own comparison has it.
  std::sort(used.begin(), used.end());
  // A sieve of the used positions' first coordinates, by a hash of their
  // bits (-0 as +0), so that most other positions are passed over without
  // a search.
  constexpr std::size_t kSieveBits = std::size_t{1} << 20;
  auto sieve_bit = [](float x) {
    std::uint32_t bits = 0;
    const float zeroed = x + 0.0f;
    std::memcpy(&bits, &zeroed, sizeof bits);
    return static_cast<std::size_t>((bits * 0x9E3779B1u) >> 12) & (kSieveBits - 1);
  };
  std::vector<bool> sieve(kSieveBits, false);
  for (const std::array<float, 3>& p : used) sieve[sieve_bit(p[0])] = true;
  for (std::size_t k = 0; k < 3; ++k) {
    bool low_found = false, high_found = false;
    float high = floats_[k];
    for (std::size_t v = 0; v < count_; ++v) high = std::max(high, floats_[3 * v + k]);
    for (std::size_t v = 0; v < count_ && !(low_found && high_found); ++v) {
      const float f = floats_[3 * v + k];
      if (!low_found && f == low_[k]) {
        keep[v] = 1;
        low_found = true;
      }
      if (!high_found && f == high) {
        keep[v] = 1;
        high_found = true;
      }
    }
  }
  std::vector<unsigned int> number(count_, 0);
  for (std::size_t v = 0; v < count_; ++v) {
    if (keep[v] == 0) {
      if (!sieve[sieve_bit(floats_[3 * v])]) continue;
      const std::array<float, 3> p = at(v);
      const auto found = std::lower_bound(used.begin(), used.end(), p);
      if (found == used.end() || p < *found) continue;
    }
    number[v] = static_cast<unsigned int>(base.original.size());
    base.original.push_back(static_cast<unsigned int>(v));
    const std::array<float, 3> p = at(v);
    base.compact_floats.insert(base.compact_floats.end(), p.begin(), p.end());
  }
  base.compact_indices.reserve(base.indices.size());
  for (unsigned int v : base.indices) base.compact_indices.push_back(number[v]);
}

void LeaveOutUnseen(Source& source, const Limits& limits, FitReport& report,
                    const FitProgress& step) {
  if (source.triangles.size() <= kMergeFirstFactor * limits.polygons) return;
  if (step) step("looking from all round", 0.02);
  const std::size_t before = source.triangles.size();
  source.triangles = KeepSeen(source.At(1), source.triangles);
  report.hidden = before - source.triangles.size();
}

Candidate Simplify(Simplifier& simplifier, SourceError& source_error,
                   std::span<const Triangle> triangles, std::span<const Vec3> scaled, double radius,
                   const Limits& limits, const FitProgress& step) {
  simplifier.UseSource();
  if (triangles.size() > kPreReducedTriangles) {
    // A mesh this far over the budget is measured at this size whichever
    // way the search goes: it is made ready while the simplifier, on one
    // processor, first brings it down.
    if (triangles.size() > kMergeFirstFactor * limits.polygons &&
        triangles.size() <= kMostTrianglesPreparedAhead &&
        !simplifier.Reduced(kPreReducedTriangles))
      source_error.PrepareAhead(scaled, radius);
    if (step) step("simplifying", 0.05);
    simplifier.UseReduced(kPreReducedTriangles);
  }
  Candidate keep = FillBudget(simplifier, false, false, 0, scaled, limits, step, 0.1, 0.4);
  if (keep.fits) keep.error = source_error.Of(scaled, radius, keep.attempt.mesh);
  if (keep.fits && keep.passes == 0) return keep;
  if (keep.fits && keep.error.mean <= kShapeWarning * radius) return keep;
  simplifier.UseSource();
  if (keep.nothing_left && keep.passes == 0) return keep;
  Candidate cluster = FillBudget(simplifier, true, false, 0, scaled, limits, step, 0.5, 0.2);
  if (cluster.fits) cluster.error = source_error.Of(scaled, radius, cluster.attempt.mesh);
  // Clustering opens holes where it moves a face's corners together;
  // closing them costs polygons, so the closed surface is coarser. It is
  // taken where the spin shows fewer holes and the shape stays as near.
  // The grid's whole steps leave the closed surface short of the budget or
  // far from the shape, and where the cells fall decides much: grids on
  // wider boxes are tried, and the one nearest the shape kept.
  Candidate closed;
  for (int widen = 0; widen < kWidenings; ++widen) {
    Candidate c = FillBudget(simplifier, true, true, widen, scaled, limits, step,
                             0.7 + 0.2 * widen / kWidenings, 0.2 / kWidenings);
    if (!c.fits) continue;
    c.error = source_error.Of(scaled, radius, c.attempt.mesh);
    if (!closed.fits || c.error.mean < closed.error.mean) closed = std::move(c);
  }
  if (closed.fits && (!cluster.fits ||
                      (closed.error.mean <= kClosingErrorSlack * cluster.error.mean &&
                       SpinHolePixels(closed.attempt.mesh) < SpinHolePixels(cluster.attempt.mesh))))
    cluster = std::move(closed);
  if (!cluster.fits || (keep.fits && keep.error.mean <= cluster.error.mean)) return keep;
  cluster.short_of_budget = keep.short_of_budget;
  return cluster;
}

}  // namespace v10::fit
