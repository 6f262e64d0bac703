// Steps 1 and 2 of the fit: join corners at one position, drop triangles
// without three corners, and centre on the bounding box.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "mesh/fit_steps.h"

namespace v10::fit {

namespace {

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

// A set of corner sets, open and probed in a line, each kept in its slot:
// a probe then reads one place in memory, not a slot and then the key it
// names (a million triangles' keys are far larger than the caches).
class CornerSets {
 public:
  // Filled to at most two thirds: the probes of a line mostly fall in one
  // cache line, and five million triangles' slots take 96 MB, not 192.
  explicit CornerSets(std::size_t most) {
    std::size_t size = 16;
    while (size < most + most / 2) size *= 2;
    slots_.assign(size, kEmpty);
  }
  // Asks for the slot of `key` to be brought into the cache, some
  // triangles before it is inserted: the slots fall anywhere in memory.
  void Prefetch(const Triangle& key) const {
    __builtin_prefetch(&slots_[static_cast<std::size_t>(HashOf(key)) & (slots_.size() - 1)]);
  }
  // Adds `key` (corners in increasing order); false if it was there.
  bool Insert(const Triangle& key) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(HashOf(key)) & mask;; at = (at + 1) & mask) {
      Triangle& slot = slots_[at];
      if (slot[0] == key[0] && slot[1] == key[1] && slot[2] == key[2]) return false;
      if (slot[0] == kEmpty[0] && slot[1] == kEmpty[1] && slot[2] == kEmpty[2]) {
        slot = key;
        return true;
      }
    }
  }

 private:
  // No triangle has three equal corners, this one least of all.
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  static constexpr Triangle kEmpty{kNone, kNone, kNone};
  std::vector<Triangle> slots_;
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
  // A set is kept as the corners' first equals, in increasing order: two
  // triangles have the same joined corners exactly when they have the same
  // first equals, and those are known ahead, for the prefetch.
  CornerSets seen(soup.triangles.size());
  const std::size_t count = soup.positions.size();
  auto key_of = [&](const Triangle& t) {
    Triangle key{equal_to[t[0]], equal_to[t[1]], equal_to[t[2]]};
    std::sort(key.begin(), key.end());
    return key;
  };
  constexpr std::size_t kAhead = 16;
  triangles.reserve(soup.triangles.size());
  for (std::size_t i = 0; i < soup.triangles.size(); ++i) {
    const Triangle& t = soup.triangles[i];
    if (i + kAhead < soup.triangles.size()) {
      const Triangle& later = soup.triangles[i + kAhead];
      if (later[0] < count && later[1] < count && later[2] < count) seen.Prefetch(key_of(later));
    }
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
    if (!seen.Insert(key_of(t))) {
      ++report.dropped_repeated;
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

}  // namespace

std::vector<Vec3> Scaled(std::span<const Vec3> centred, double farthest, double radius) {
  const double scale = radius / farthest;
  std::vector<Vec3> out(centred.size());
  for (std::size_t i = 0; i < centred.size(); ++i) out[i] = centred[i] * scale;
  return out;
}

std::vector<Vec3> Source::At(double radius) const {
  return Scaled(centred, farthest, radius);
}

bool JoinAndCentre(const TriangleSoup& soup, Source& source, FitResult& result) {
  return JoinPositions(soup, source.centred, source.triangles, result.report, result.error) &&
         CentreOnBox(source.centred, result.report, source.farthest, result.error);
}

}  // namespace v10::fit
