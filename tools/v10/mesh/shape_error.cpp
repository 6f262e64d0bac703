#include "mesh/shape_error.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "plumbing/worker_pool.h"

namespace v10 {

namespace {

// The most cells across the grid's longest side.
constexpr int kMostAcross = 64;
// Triangles whose boxes span at most this many cells are filed in all of them.
constexpr long kWholeBoxCells = 8;
// The most memory that the threads' marks of what a search has measured
// may take.
constexpr std::size_t kMarkBytes = std::size_t{32} << 20;

// How many workers share `items` such that each has `least` at least.
std::size_t WorkersFor(std::size_t items, std::size_t least) {
  return std::clamp<std::size_t>(static_cast<std::size_t>(MostWorkers()), 1,
                                 std::max<std::size_t>(1, items / least));
}

// The point of triangle abc nearest to p, by the region of the triangle's
// plane that p projects into (corners, edges, inside).
Vec3 ClosestOnTriangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
  const Vec3 ab = b - a, ac = c - a, ap = p - a;
  const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const Vec3 bp = p - b;
  const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const Vec3 cp = p - c;
  const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
    return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const double sum = va + vb + vc;
  if (!(sum > 0)) return a;  // no area: a corner is as near as any point
  return a + ab * (vb / sum) + ac * (vc / sum);
}

// The fractional part of a number no less than 0, as fmod(v, 1) gives it:
// taking away the whole part leaves exactly the bits below it.
double Fraction(double v) {
  return v - std::floor(v);
}

// Points spread over the surface in proportion to area: the k-th sample
// falls where the running area passes (k + 1/2) / count of the whole, at a
// place inside its triangle from a low-discrepancy sequence.
std::vector<Vec3> SpreadPoints(std::span<const Vec3> p, std::span<const Triangle> t,
                               std::size_t count) {
  // The areas by the workers, each over a run of triangles; added up in
  // order.
  std::vector<double> running(t.size());
  const std::size_t workers = WorkersFor(t.size(), 4096);
  RunWorkers(static_cast<int>(workers), [&](int w) {
    const std::size_t begin = t.size() * static_cast<std::size_t>(w) / workers,
                      end = t.size() * static_cast<std::size_t>(w + 1) / workers;
    for (std::size_t i = begin; i < end; ++i)
      running[i] = Length(Cross(p[t[i][1]] - p[t[i][0]], p[t[i][2]] - p[t[i][0]]));
  });
  double total = 0;
  for (double& area : running) {
    total += area;
    area = total;
  }
  std::vector<Vec3> points;
  if (!(total > 0)) return points;
  points.reserve(count);
  constexpr double kG1 = 0.7548776662466927, kG2 = 0.5698402909980532;  // the R2 sequence
  std::size_t i = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const double at = (static_cast<double>(k) + 0.5) / static_cast<double>(count) * total;
    while (i + 1 < t.size() && running[i] < at) ++i;
    double u = Fraction(0.5 + kG1 * static_cast<double>(k));
    double v = Fraction(0.5 + kG2 * static_cast<double>(k));
    if (u + v > 1) {  // fold the square's far half onto the triangle
      u = 1 - u;
      v = 1 - v;
    }
    const Vec3 a = p[t[i][0]];
    points.push_back(a + (p[t[i][1]] - a) * u + (p[t[i][2]] - a) * v);
  }
  return points;
}

}  // namespace

// Triangles filed by the grid cells their bounding boxes touch, so that a
// nearest-point search looks at the cells around the query first and stops
// once no farther cell can hold anything nearer.
class TriangleGrid {
 public:
  TriangleGrid(std::span<const Vec3> p, std::span<const Triangle> t) : p_(p), t_(t) {
    // The workers take the triangles in runs, in order, and each step
    // gives what one pass over all of them in order gives.
    const std::size_t workers = WorkersFor(t.size(), 4096);
    auto range = [&](std::size_t w) {
      return std::pair{t.size() * w / workers, t.size() * (w + 1) / workers};
    };
    auto share = [&](const auto& work) {
      RunWorkers(static_cast<int>(workers), [&](int w) { work(static_cast<std::size_t>(w)); });
    };
    // The box round the corners: each run's, then the runs' in order, so
    // that of equal values (-0 and +0) the first still stands.
    std::vector<std::array<Vec3, 2>> boxes(workers);
    share([&](std::size_t w) {
      const auto [begin, end] = range(w);
      Vec3 low = p[t[begin][0]], high = low;
      for (std::size_t i = begin; i < end; ++i)
        for (std::uint32_t v : t[i]) {
          low = {std::min(low.x, p[v].x), std::min(low.y, p[v].y), std::min(low.z, p[v].z)};
          high = {std::max(high.x, p[v].x), std::max(high.y, p[v].y), std::max(high.z, p[v].z)};
        }
      boxes[w] = {low, high};
    });
    low_ = boxes[0][0];
    high_ = boxes[0][1];
    for (const auto& [low, high] : boxes) {
      low_ = {std::min(low_.x, low.x), std::min(low_.y, low.y), std::min(low_.z, low.z)};
      high_ = {std::max(high_.x, high.x), std::max(high_.y, high.y), std::max(high_.z, high.z)};
    }
    const Vec3 size = high_ - low_;
    const double longest = std::max({size.x, size.y, size.z, 1e-9});
    // Twice the cube root of the triangles across the longest side: a
    // surface's cells are then few triangles each, and a large triangle
    // of a coarse object is not met in every search; never too many cells.
    const int across =
        std::clamp(static_cast<int>(2 * std::cbrt(static_cast<double>(t.size()))), 1, kMostAcross);
    cell_ = longest / across;
    for (int a = 0; a < 3; ++a)
      cells_[a] = std::max(1, static_cast<int>(std::ceil(Axis(size, a) / cell_)));
    // Each cell's triangles in one array, in triangle order: counted first,
    // each run in its own counts, then filed, each run after the runs
    // before it in every cell.
    const std::size_t cell_count = static_cast<std::size_t>(cells_[0]) * cells_[1] * cells_[2];
    std::vector<std::vector<std::uint32_t>> counts(workers);
    // Each triangle's cells, found once for counting and filing.
    std::vector<std::array<std::uint8_t, 6>> spans(t.size());
    static_assert(kMostAcross <= 256, "a cell's number on an axis fits 8 bits");
    share([&](std::size_t w) {
      const auto [begin, end] = range(w);
      std::vector<std::uint32_t>& count = counts[w];
      count.assign(cell_count, 0);
      for (auto i = static_cast<std::uint32_t>(begin); i < end; ++i) {
        std::array<int, 6> span;
        for (int a = 0; a < 3; ++a) {
          span[a] = CellOf(Low(i, a), a);
          span[3 + a] = CellOf(High(i, a), a);
        }
        for (int k = 0; k < 6; ++k) spans[i][k] = static_cast<std::uint8_t>(span[k]);
        ForTouchedCells(i, span, [&](std::size_t cell) { ++count[cell]; });
      }
    });
    first_.assign(cell_count + 1, 0);
    for (std::size_t c = 0; c < cell_count; ++c) {
      std::size_t at = first_[c];
      for (std::vector<std::uint32_t>& count : counts) {
        const std::size_t here = count[c];
        count[c] = static_cast<std::uint32_t>(at - first_[c]);
        at += here;
      }
      first_[c + 1] = at;
    }
    filed_.resize(first_.back());
    share([&](std::size_t w) {
      const auto [begin, end] = range(w);
      std::vector<std::uint32_t>& next = counts[w];
      for (auto i = static_cast<std::uint32_t>(begin); i < end; ++i) {
        const std::array<int, 6> span{spans[i][0], spans[i][1], spans[i][2],
                                      spans[i][3], spans[i][4], spans[i][5]};
        Filed filed;
        filed.triangle = i;
        for (int a = 0; a < 3; ++a) {
          filed.box[a] = Below(Low(i, a));
          filed.box[3 + a] = Above(High(i, a));
        }
        ForTouchedCells(i, span,
                        [&](std::size_t cell) { filed_[first_[cell] + next[cell]++] = filed; });
      }
    });
  }

  // Which triangles one search has looked at: the number of the last
  // query that looked at each, counted round in 16 bits. One per thread.
  struct Marks {
    std::vector<std::uint16_t> seen;
    std::uint16_t query = 0;
  };
  // Past `most_bytes` for the marks of `threads`, a triangle filed twice
  // is simply measured twice, to the same distance: a surface that large
  // is of small triangles, few of them filed twice.
  Marks NewMarks(std::size_t threads, std::size_t most_bytes) const {
    const bool fit = t_.size() * sizeof(std::uint16_t) * threads <= most_bytes;
    return {std::vector<std::uint16_t>(fit ? t_.size() : 0, 0), 0};
  }

  double Distance(Vec3 q, Marks& marks) const {
    if (++marks.query == 0) {
      std::fill(marks.seen.begin(), marks.seen.end(), std::uint16_t{0});
      marks.query = 1;
    }
    std::array<int, 3> at{};
    for (int a = 0; a < 3; ++a) at[a] = CellOf(Axis(q, a), a);
    // Squared distances, the root taken once at the end: the root of the
    // least square is the least root. A box is passed over when its
    // distance is no less than the best so far, the roots compared only
    // where the squares are too near to tell.
    double best = std::numeric_limits<double>::infinity();
    auto beyond = [&](double squared) {
      return squared >= best ||
             (squared >= best * (1 - 1e-12) && std::sqrt(squared) >= std::sqrt(best));
    };
    const int widest = std::max({cells_[0], cells_[1], cells_[2]});
    for (int ring = 0; ring <= widest; ++ring) {
      // Cells of this ring lie at least (ring - 1) cells away from q, plus
      // q's distance to the box of its own cell, which may be outside.
      if (ring > 0 && (ring - 1) * cell_ > std::sqrt(best)) break;
      for (int x = at[0] - ring; x <= at[0] + ring; ++x)
        for (int y = at[1] - ring; y <= at[1] + ring; ++y)
          for (int z = at[2] - ring; z <= at[2] + ring; ++z) {
            if (std::max({std::abs(x - at[0]), std::abs(y - at[1]), std::abs(z - at[2])}) != ring)
              continue;
            if (x < 0 || y < 0 || z < 0 || x >= cells_[0] || y >= cells_[1] || z >= cells_[2])
              continue;
            // A triangle nearer than the best so far has its nearest point
            // in a cell it is filed in, and that cell is as near.
            if (ring > 0 && CellSquaredDistance(q, {x, y, z}) >= best) continue;
            const std::size_t cell = Index(x, y, z);
            for (std::size_t k = first_[cell]; k < first_[cell + 1]; ++k) {
              // Only when its box is nearer than the best so far (the best
              // only falls, so a box passed over once would be again), and
              // a large triangle, filed in many cells, once.
              if (beyond(BoxSquaredDistance(q, filed_[k].box))) continue;
              const std::uint32_t i = filed_[k].triangle;
              if (!marks.seen.empty()) {
                if (marks.seen[i] == marks.query) continue;
                marks.seen[i] = marks.query;
              }
              const Triangle& tri = t_[i];
              const Vec3 gap = q - ClosestOnTriangle(q, p_[tri[0]], p_[tri[1]], p_[tri[2]]);
              best = std::min(best, Dot(gap, gap));
            }
          }
    }
    return std::sqrt(best);
  }

 private:
  static double Axis(Vec3 v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }
  // Triangle i's bounding box.
  double Low(std::uint32_t i, int a) const {
    return std::min({Axis(p_[t_[i][0]], a), Axis(p_[t_[i][1]], a), Axis(p_[t_[i][2]], a)});
  }
  double High(std::uint32_t i, int a) const {
    return std::max({Axis(p_[t_[i][0]], a), Axis(p_[t_[i][1]], a), Axis(p_[t_[i][2]], a)});
  }
  // No more than the squared distance from q to the cell at `at`: its box, a
  // little larger, and open on the sides where the grid ends (values
  // beyond the grid are filed in its outermost cells).
  double CellSquaredDistance(Vec3 q, const std::array<int, 3>& at) const {
    double squared = 0;
    for (int a = 0; a < 3; ++a) {
      const double v = Axis(q, a), margin = cell_ * 1e-6;
      const double low = at[a] == 0 ? -std::numeric_limits<double>::infinity()
                                    : Axis(low_, a) + at[a] * cell_ - margin;
      const double high = at[a] == cells_[a] - 1 ? std::numeric_limits<double>::infinity()
                                                 : Axis(low_, a) + (at[a] + 1) * cell_ + margin;
      const double gap = std::max({low - v, 0.0, v - high});
      squared += gap * gap;
    }
    return squared * (1 - 1e-9);
  }
  // No more than the squared distance from q to a triangle's box, which is
  // kept in floats rounded outward: a bound for skipping the triangle.
  static double BoxSquaredDistance(Vec3 q, const std::array<float, 6>& box) {
    double squared = 0;
    for (int a = 0; a < 3; ++a) {
      const double v = Axis(q, a);
      const double gap = std::max({box[a] - v, 0.0, v - box[3 + a]});
      squared += gap * gap;
    }
    return squared;
  }
  static float Below(double v) {
    constexpr double kMost = std::numeric_limits<float>::max();
    if (!(v > -kMost)) return -std::numeric_limits<float>::infinity();
    if (v > kMost) return std::numeric_limits<float>::max();
    const float f = static_cast<float>(v);
    return f > v ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
  }
  static float Above(double v) {
    constexpr double kMost = std::numeric_limits<float>::max();
    if (!(v < kMost)) return std::numeric_limits<float>::infinity();
    if (v < -kMost) return -std::numeric_limits<float>::max();
    const float f = static_cast<float>(v);
    return f < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
  }
  // The cells of triangle i's box (the cells it spans: low x y z, high
  // x y z) that the triangle may touch: all of a
  // small box; of a large one (a long sliver crosses many cells of its box
  // and touches few), those whose bounding sphere it meets.
  template <typename Visit>
  void ForTouchedCells(std::uint32_t i, const std::array<int, 6>& span, const Visit& visit) const {
    const long cells = static_cast<long>(span[3] - span[0] + 1) * (span[4] - span[1] + 1) *
                       (span[5] - span[2] + 1);
    if (cells <= kWholeBoxCells) {
      ForCells(span, visit);
      return;
    }
    const double reach = cell_ * 0.8660254037844387 * (1 + 1e-9);  // half the diagonal
    const Vec3 a = p_[t_[i][0]], b = p_[t_[i][1]], c = p_[t_[i][2]];
    for (int x = span[0]; x <= span[3]; ++x)
      for (int y = span[1]; y <= span[4]; ++y)
        for (int z = span[2]; z <= span[5]; ++z) {
          const Vec3 centre = low_ + Vec3{x + 0.5, y + 0.5, z + 0.5} * cell_;
          if (Length(centre - ClosestOnTriangle(centre, a, b, c)) <= reach) visit(Index(x, y, z));
        }
  }

  template <typename Visit>
  void ForCells(const std::array<int, 6>& span, const Visit& visit) const {
    for (int x = span[0]; x <= span[3]; ++x)
      for (int y = span[1]; y <= span[4]; ++y)
        for (int z = span[2]; z <= span[5]; ++z) visit(Index(x, y, z));
  }
  int CellOf(double value, int a) const {
    const double cell = std::floor((value - Axis(low_, a)) / cell_);
    return static_cast<int>(std::clamp(cell, 0.0, static_cast<double>(cells_[a] - 1)));
  }
  std::size_t Index(int x, int y, int z) const {
    return (static_cast<std::size_t>(x) * cells_[1] + y) * cells_[2] + z;
  }

  std::span<const Vec3> p_;
  std::span<const Triangle> t_;
  Vec3 low_, high_;
  double cell_ = 1;
  std::array<int, 3> cells_{};
  std::vector<std::size_t> first_;  // per cell, where its triangles start in filed_
  // Each cell's triangles, each with its box beside it, for a search reads
  // them in a row.
  struct Filed {
    std::array<float, 6> box;  // low x y z, high x y z
    std::uint32_t triangle;
  };
  std::vector<Filed> filed_;
};

namespace {

struct OneWay {
  double mean = 0, most = 0;
};

// The distances are found by threads, each over its own share of the
// points, and added up in the points' order: the same sum on any machine.
OneWay Measure(std::span<const Vec3> from, const TriangleGrid& to) {
  OneWay d;
  if (from.empty()) return d;
  std::vector<double> distances(from.size());
  const std::size_t workers = WorkersFor(from.size(), 256);
  auto measure_share = [&](int w) {
    const auto worker = static_cast<std::size_t>(w);
    TriangleGrid::Marks marks = to.NewMarks(workers, kMarkBytes);
    const std::size_t begin = from.size() * worker / workers,
                      end = from.size() * (worker + 1) / workers;
    for (std::size_t i = begin; i < end; ++i) distances[i] = to.Distance(from[i], marks);
  };
  RunWorkers(static_cast<int>(workers), measure_share);
  for (const double distance : distances) {
    d.mean += distance;
    d.most = std::max(d.most, distance);
  }
  d.mean /= static_cast<double>(from.size());
  return d;
}

}  // namespace

PreparedSurface::PreparedSurface(std::span<const Vec3> points, std::span<const Triangle> triangles,
                                 std::size_t samples)
    : sample_count_(samples) {
  if (triangles.empty()) return;
  grid_ = std::make_unique<TriangleGrid>(points, triangles);
  samples_ = SpreadPoints(points, triangles, samples);
}

PreparedSurface::~PreparedSurface() = default;

ShapeError MeasureShapeError(const PreparedSurface& a, std::span<const Vec3> b_points,
                             std::span<const Triangle> b) {
  if (a.empty() || b.empty()) return {};
  const PreparedSurface prepared_b(b_points, b, a.sample_count());
  const OneWay ab = Measure(a.samples(), prepared_b.grid());
  const OneWay ba = Measure(prepared_b.samples(), a.grid());
  return {(ab.mean + ba.mean) / 2, std::max(ab.most, ba.most)};
}

ShapeError MeasureShapeError(std::span<const Vec3> a_points, std::span<const Triangle> a,
                             std::span<const Vec3> b_points, std::span<const Triangle> b,
                             std::size_t samples) {
  if (a.empty() || b.empty()) return {};
  // The two surfaces are made ready side by side.
  std::optional<PreparedSurface> prepared_a;
  std::thread side_a([&] { prepared_a.emplace(a_points, a, samples); });
  const PreparedSurface prepared_b(b_points, b, samples);
  side_a.join();
  const OneWay ab = Measure(prepared_a->samples(), prepared_b.grid());
  const OneWay ba = Measure(prepared_b.samples(), prepared_a->grid());
  return {(ab.mean + ba.mean) / 2, std::max(ab.most, ba.most)};
}

}  // namespace v10
