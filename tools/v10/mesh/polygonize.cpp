#include "mesh/polygonize.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace v10 {

namespace {

std::uint64_t EdgeKey(std::uint32_t a, std::uint32_t b) {
  return (std::uint64_t{a} << 32) | b;
}

std::uint64_t UndirectedKey(std::uint32_t a, std::uint32_t b) {
  return a < b ? EdgeKey(a, b) : EdgeKey(b, a);
}

bool RunsFrom(const Triangle& t, std::uint32_t a, std::uint32_t b) {
  for (int k = 0; k < 3; ++k)
    if (t[k] == a && t[(k + 1) % 3] == b) return true;
  return false;
}

Vec3 TriangleNormal(std::span<const Vec3> p, const Triangle& t) {
  return Cross(p[t[1]] - p[t[0]], p[t[2]] - p[t[0]]);
}

}  // namespace

std::size_t OrientOutward(std::span<const Vec3> points, std::vector<Triangle>& triangles) {
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> users;
  for (std::uint32_t t = 0; t < triangles.size(); ++t)
    for (int k = 0; k < 3; ++k)
      users[UndirectedKey(triangles[t][k], triangles[t][(k + 1) % 3])].push_back(t);

  std::vector<bool> reversed(triangles.size(), false);
  std::vector<int> piece(triangles.size(), -1);
  std::vector<double> volume;
  auto oriented = [&](std::uint32_t t) {
    Triangle o = triangles[t];
    if (reversed[t]) std::swap(o[1], o[2]);
    return o;
  };
  for (std::uint32_t seed = 0; seed < triangles.size(); ++seed) {
    if (piece[seed] >= 0) continue;
    const int id = static_cast<int>(volume.size());
    volume.push_back(0);
    std::deque<std::uint32_t> queue{seed};
    piece[seed] = id;
    while (!queue.empty()) {
      const std::uint32_t t = queue.front();
      queue.pop_front();
      const Triangle o = oriented(t);
      volume[id] += Dot(points[o[0]], Cross(points[o[1]], points[o[2]]));
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t a = o[k], b = o[(k + 1) % 3];
        const std::vector<std::uint32_t>& list = users[UndirectedKey(a, b)];
        if (list.size() != 2) continue;  // a border or a non-manifold edge: no sure neighbour
        const std::uint32_t other = list[0] == t ? list[1] : list[0];
        if (piece[other] >= 0) continue;
        // A consistent neighbour runs the shared edge the other way, b to a.
        reversed[other] = RunsFrom(triangles[other], a, b);
        piece[other] = id;
        queue.push_back(other);
      }
    }
  }
  std::size_t flipped = 0;
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    const bool turn = reversed[t] != (volume[piece[t]] < 0);
    if (turn) {
      std::swap(triangles[t][1], triangles[t][2]);
      ++flipped;
    }
  }
  return flipped;
}

namespace {

// A corner may bend back this little (sine of the angle) and still count
// as straight: rounding to whole units tilts long straight edges slightly.
constexpr double kStraightSlack = 1e-3;
// Neighbours whose normals part by more than about eight degrees are never
// one face, however small they are.
constexpr double kMinCosine = 0.99;

bool Turns(std::span<const Vec3> p, Vec3 normal, std::uint32_t a, std::uint32_t b,
           std::uint32_t c) {
  const Vec3 e1 = p[b] - p[a], e2 = p[c] - p[b];
  return Dot(Cross(e1, e2), normal) >= -kStraightSlack * Length(e1) * Length(e2);
}

// The outline of a set of triangles as one loop of corners, if it is one
// loop and convex.
bool ConvexOutline(std::span<const Vec3> points, std::span<const Triangle> triangles,
                   std::span<const std::uint32_t> region, Vec3 normal, Polygon& outline) {
  std::unordered_set<std::uint64_t> edges;
  for (std::uint32_t t : region)
    for (int k = 0; k < 3; ++k) edges.insert(EdgeKey(triangles[t][k], triangles[t][(k + 1) % 3]));
  std::unordered_map<std::uint32_t, std::uint32_t> next;
  std::size_t border = 0;
  for (std::uint64_t e : edges) {
    const auto a = static_cast<std::uint32_t>(e >> 32), b = static_cast<std::uint32_t>(e);
    if (edges.count(EdgeKey(b, a)) != 0) continue;  // inside the region
    if (!next.emplace(a, b).second) return false;   // the outline touches itself
    ++border;
  }
  if (border < 3) return false;
  // Start at the least corner, so that the result does not hang on hashing.
  std::uint32_t start = next.begin()->first;
  for (const auto& [a, b] : next) start = std::min(start, a);
  outline.clear();
  std::uint32_t at = start;
  do {
    outline.push_back(at);
    const auto found = next.find(at);
    if (found == next.end() || outline.size() > border) return false;
    at = found->second;
  } while (at != start);
  if (outline.size() != border) return false;  // more than one loop: a hole
  const std::size_t n = outline.size();
  for (std::size_t i = 0; i < n; ++i)
    if (!Turns(points, normal, outline[i], outline[(i + 1) % n], outline[(i + 2) % n]))
      return false;
  return true;
}

}  // namespace

std::vector<Polygon> MergeCoplanar(std::span<const Vec3> points,
                                   std::span<const Triangle> triangles, double tolerance) {
  std::unordered_map<std::uint64_t, std::uint32_t> by_edge;
  for (std::uint32_t t = 0; t < triangles.size(); ++t)
    for (int k = 0; k < 3; ++k)
      by_edge.emplace(EdgeKey(triangles[t][k], triangles[t][(k + 1) % 3]), t);

  std::vector<double> area(triangles.size());
  for (std::size_t t = 0; t < triangles.size(); ++t)
    area[t] = Length(TriangleNormal(points, triangles[t]));
  std::vector<std::uint32_t> order(triangles.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return area[a] > area[b]; });

  auto third = [&](std::uint32_t t, std::uint32_t u, std::uint32_t v) {
    const Triangle& c = triangles[t];
    return c[0] != u && c[0] != v ? c[0] : c[1] != u && c[1] != v ? c[1] : c[2];
  };
  // 0: free; 1: in the region being grown; 2: in a finished polygon.
  std::vector<std::uint8_t> state(triangles.size(), 0);
  std::vector<Polygon> polygons;
  for (std::uint32_t seed : order) {
    if (state[seed] != 0) continue;
    const Vec3 n = TriangleNormal(points, triangles[seed]) * (1.0 / area[seed]);
    const double offset = Dot(n, points[triangles[seed][0]]);
    auto flat_neighbour = [&](std::uint32_t t, std::uint32_t w) {
      return Dot(TriangleNormal(points, triangles[t]), n) >= kMinCosine * area[t] &&
             std::abs(Dot(n, points[w]) - offset) <= tolerance;
    };
    // The flat region around the seed, without regard to its shape.
    std::vector<std::uint32_t> region{seed};
    state[seed] = 1;
    for (std::size_t i = 0; i < region.size(); ++i) {
      const Triangle& t = triangles[region[i]];
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t u = t[k], v = t[(k + 1) % 3];
        const auto found = by_edge.find(EdgeKey(v, u));
        if (found == by_edge.end() || state[found->second] != 0) continue;
        if (!flat_neighbour(found->second, third(found->second, u, v))) continue;
        state[found->second] = 1;
        region.push_back(found->second);
      }
    }
    Polygon outline;
    if (ConvexOutline(points, triangles, region, n, outline)) {
      for (std::uint32_t t : region) state[t] = 2;
      polygons.push_back(std::move(outline));
      continue;
    }
    // Not one convex face: grow a convex polygon from the seed, triangle by
    // triangle, and leave the rest of the region for later seeds.
    for (std::uint32_t t : region) state[t] = 0;
    state[seed] = 2;
    const Triangle& s = triangles[seed];
    Polygon polygon(s.begin(), s.end());
    std::unordered_set<std::uint32_t> corners(s.begin(), s.end());
    for (bool grew = true; grew;) {
      grew = false;
      for (std::size_t i = 0; i < polygon.size(); ++i) {
        const std::size_t size = polygon.size();
        const std::uint32_t u = polygon[i], v = polygon[(i + 1) % size];
        const auto found = by_edge.find(EdgeKey(v, u));
        if (found == by_edge.end() || state[found->second] != 0) continue;
        const std::uint32_t w = third(found->second, u, v);
        if (corners.count(w) != 0 || !flat_neighbour(found->second, w)) continue;
        const std::uint32_t before = polygon[(i + size - 1) % size],
                            after = polygon[(i + 2) % size];
        if (!Turns(points, n, before, u, w) || !Turns(points, n, u, w, v) ||
            !Turns(points, n, w, v, after))
          continue;
        polygon.insert(polygon.begin() + static_cast<std::ptrdiff_t>(i) + 1, w);
        corners.insert(w);
        state[found->second] = 2;
        grew = true;
      }
    }
    polygons.push_back(std::move(polygon));
  }
  return polygons;
}

std::size_t SplitLongPolygons(std::vector<Polygon>& polygons, std::size_t max_corners) {
  std::vector<Polygon> out;
  std::size_t cut = 0;
  for (Polygon& p : polygons) {
    if (p.size() <= max_corners) {
      out.push_back(std::move(p));
      continue;
    }
    ++cut;
    // Pieces share the first corner and one edge with the next piece.
    for (std::size_t k = 1; k + 1 < p.size();) {
      const std::size_t end = std::min(k + max_corners - 2, p.size() - 1);
      Polygon piece{p[0]};
      piece.insert(piece.end(), p.begin() + static_cast<std::ptrdiff_t>(k),
                   p.begin() + static_cast<std::ptrdiff_t>(end) + 1);
      out.push_back(std::move(piece));
      k = end;
    }
  }
  polygons = std::move(out);
  return cut;
}

namespace {

// A point in the plane of the polygon being cut.
struct Flat {
  double x, y;
  friend bool operator==(Flat a, Flat b) = default;
};

// Twice the area of abc: above 0 when it turns counter-clockwise.
double Turn(Flat a, Flat b, Flat c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// The reflex corners of a polygon in cells of a grid over its bounds, for
// the ear tests to look up only those near an ear. Corners only ever turn
// from reflex to convex as ears are cut, so the grid is made once and a
// corner found there is asked again whether it is still reflex.
class ReflexGrid {
 public:
  ReflexGrid(std::span<const Flat> flat, std::span<const std::uint8_t> reflex) {
    low_ = high_ = flat[0];
    for (const Flat& p : flat) {
      low_ = {std::min(low_.x, p.x), std::min(low_.y, p.y)};
      high_ = {std::max(high_.x, p.x), std::max(high_.y, p.y)};
    }
    const auto count = static_cast<std::size_t>(std::count(reflex.begin(), reflex.end(), 1));
    side_ = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(count))), 1, 1024);
    const std::size_t cells = static_cast<std::size_t>(side_) * static_cast<std::size_t>(side_);
    start_.assign(cells + 1, 0);
    for (std::size_t i = 0; i < flat.size(); ++i)
      if (reflex[i] != 0) ++start_[Cell(flat[i]) + 1];
    for (std::size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
    corners_.resize(count);
    std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < flat.size(); ++i)
      if (reflex[i] != 0) corners_[fill[Cell(flat[i])]++] = static_cast<std::uint32_t>(i);
  }

  // Calls visit(corner) for the corners in the cells that the box from
  // `low` to `high` touches, until it returns false; false then.
  template <typename Visit>
  bool Each(Flat low, Flat high, const Visit& visit) const {
    const int x0 = Column(low.x), x1 = Column(high.x), y0 = Row(low.y), y1 = Row(high.y);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const std::size_t c = static_cast<std::size_t>(y) * static_cast<std::size_t>(side_) +
                              static_cast<std::size_t>(x);
        for (std::size_t k = start_[c]; k < start_[c + 1]; ++k)
          if (!visit(corners_[k])) return false;
      }
    return true;
  }

 private:
  int Step(double at, double low, double high) const {
    if (!(high > low)) return 0;
    const double cell = (at - low) / (high - low) * side_;
    return std::clamp(static_cast<int>(std::clamp(cell, 0.0, double(side_))), 0, side_ - 1);
  }
  int Column(double x) const { return Step(x, low_.x, high_.x); }
  int Row(double y) const { return Step(y, low_.y, high_.y); }
  std::size_t Cell(Flat p) const {
    return static_cast<std::size_t>(Row(p.y)) * static_cast<std::size_t>(side_) +
           static_cast<std::size_t>(Column(p.x));
  }

  Flat low_, high_;
  int side_ = 1;
  std::vector<std::size_t> start_;  // each cell's first entry in corners_, and the end
  std::vector<std::uint32_t> corners_;
};

}  // namespace

std::vector<Triangle> TriangulatePolygon(std::span<const Vec3> points,
                                         std::span<const std::uint32_t> corners) {
  const std::size_t n = corners.size();
  std::vector<Triangle> out;
  if (n < 3) return out;
  out.reserve(n - 2);
  auto fan = [&] {
    for (std::size_t k = 1; k + 1 < n; ++k) out.push_back({corners[0], corners[k], corners[k + 1]});
    return out;
  };
  const Vec3 normal = NewellNormal(n, [&](std::size_t i) { return points[corners[i]]; });
  const double length = Length(normal);
  if (!(length > 0) || !std::isfinite(length)) return fan();
  // Axes across the normal, so that the polygon runs counter-clockwise in them.
  const Vec3 w = normal * (1 / length);
  const Vec3 helper = std::abs(w.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  Vec3 u = Cross(helper, w);
  u = u * (1 / Length(u));
  const Vec3 v = Cross(w, u);
  std::vector<Flat> flat(n);
  for (std::size_t i = 0; i < n; ++i)
    flat[i] = {Dot(points[corners[i]], u), Dot(points[corners[i]], v)};

  std::vector<std::uint32_t> prev(n), next(n);
  for (std::size_t i = 0; i < n; ++i) {
    prev[i] = static_cast<std::uint32_t>((i + n - 1) % n);
    next[i] = static_cast<std::uint32_t>((i + 1) % n);
  }
  // Corners on a straight line count as reflex: neither the tip of an ear
  // nor to be left inside one.
  auto reflex_at = [&](std::uint32_t i) {
    return Turn(flat[prev[i]], flat[i], flat[next[i]]) <= 0 ? std::uint8_t{1} : std::uint8_t{0};
  };
  std::vector<std::uint8_t> reflex(n);
  for (std::uint32_t i = 0; i < n; ++i) reflex[i] = reflex_at(i);
  if (std::count(reflex.begin(), reflex.end(), 1) == 0) return fan();

  const ReflexGrid grid(flat, reflex);
  std::vector<std::uint8_t> cut(n, 0);
  auto ear = [&](std::uint32_t b) {
    const std::uint32_t a = prev[b], c = next[b];
    const Flat fa = flat[a], fb = flat[b], fc = flat[c];
    if (Turn(fa, fb, fc) <= 0) return false;
    const Flat low{std::min({fa.x, fb.x, fc.x}), std::min({fa.y, fb.y, fc.y})};
    const Flat high{std::max({fa.x, fb.x, fc.x}), std::max({fa.y, fb.y, fc.y})};
    return grid.Each(low, high, [&](std::uint32_t r) {
      if (cut[r] != 0 || reflex[r] == 0 || r == a || r == b || r == c) return true;
      const Flat p = flat[r];
      if (p == fa || p == fb || p == fc) return true;  // a corner the outline touches again
      return !(Turn(fa, fb, p) >= 0 && Turn(fb, fc, p) >= 0 && Turn(fc, fa, p) >= 0);
    });
  };
  std::size_t left = n, tried = 0;
  std::uint32_t at = 0;
  while (left > 3) {
    // A whole round without an ear: the outline crosses itself or folds
    // onto a line, and the corner is cut all the same.
    if (ear(at) || tried >= left) {
      const std::uint32_t a = prev[at], c = next[at];
      out.push_back({corners[a], corners[at], corners[c]});
      next[a] = c;
      prev[c] = a;
      cut[at] = 1;
      --left;
      reflex[a] = reflex_at(a);
      reflex[c] = reflex_at(c);
      at = c;
      tried = 0;
    } else {
      at = next[at];
      ++tried;
    }
  }
  out.push_back({corners[prev[at]], corners[at], corners[next[at]]});
  return out;
}

bool LeadWithTurningCorner(std::span<const Vec3> points, Polygon& polygon) {
  const std::size_t n = polygon.size();
  if (n < 3) return false;
  const Vec3 normal = NewellNormal(n, [&](std::size_t i) { return points[polygon[i]]; });
  double best = 0;
  std::size_t lead = n;
  for (std::size_t s = 0; s < n; ++s) {
    const Vec3 a = points[polygon[s]], b = points[polygon[(s + 1) % n]],
               c = points[polygon[(s + 2) % n]];
    const double turn = Dot(Cross(b - a, c - a), normal);
    if (turn > best) {
      best = turn;
      lead = s;
    }
  }
  if (lead == n) return false;
  std::rotate(polygon.begin(), polygon.begin() + static_cast<std::ptrdiff_t>(lead), polygon.end());
  return true;
}

}  // namespace v10
