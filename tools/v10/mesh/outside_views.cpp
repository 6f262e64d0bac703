#include "mesh/outside_views.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#include "plumbing/worker_pool.h"

#if defined(__x86_64__)
#include "math/processor.h"
#endif

namespace v10 {

namespace {

// Views all round, and pixels across each: enough that a part a hundredth
// of the object's size wide is seen when it is on the outside.
constexpr int kViews = 48;
constexpr int kPixels = 128;
constexpr std::size_t kViewPixels = static_cast<std::size_t>(kPixels) * kPixels;
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

struct View {
  Vec3 toward, across, up;  // toward: from the object to the viewer
};

// Directions spread evenly over the sphere (a Fibonacci lattice), each
// with two axes across the view.
View ViewFrom(int k) {
  const double golden = 2.399963229728653;  // pi * (3 - sqrt(5))
  const double z = 1 - (2 * k + 1) / static_cast<double>(kViews);
  const double r = std::sqrt(std::max(0.0, 1 - z * z));
  const Vec3 d{r * std::cos(golden * k), r * std::sin(golden * k), z};
  const Vec3 helper = std::abs(d.z) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
  Vec3 across = Cross(helper, d);
  across = across * (1 / Length(across));
  return {d, across, Cross(d, across)};
}

struct Projected {
  double x, y, z;
};

static_assert(kViewPixels <= 32767, "a view's pixel votes for one triangle fit 16 bits");

// A view's buffers keep four rows side by side, pixel by pixel: the four
// rows of a triangle are drawn at once in vector lanes, each lane doing
// exactly the arithmetic that one row alone would do.
constexpr int kLanes = 4;
static_assert(kPixels % kLanes == 0);

std::size_t PixelIndex(int x, int y) {
  return (static_cast<std::size_t>(y / kLanes) * kPixels + static_cast<std::size_t>(x)) * kLanes +
         static_cast<std::size_t>(y % kLanes);
}

// The buffer indices of rows y0..y1 (in whole groups of kLanes) and
// columns x0..x1, as runs of consecutive indices.
template <typename Visit>
void ForRuns(int x0, int x1, int y0, int y1, const Visit& visit) {
  for (int group = y0 / kLanes; group <= y1 / kLanes; ++group)
    visit(PixelIndex(x0, group * kLanes), PixelIndex(x1, group * kLanes) + kLanes);
}

using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));
using LaneMask = decltype(Lanes{} < Lanes{});
// The nearest triangle's number is kept in 64 bits, as wide as a depth, so
// that one mask chooses both without narrowing it.
using Nearest = std::uint64_t;
using LaneIds = Nearest __attribute__((vector_size(kLanes * sizeof(Nearest))));

template <typename V>
__attribute__((always_inline)) inline void LoadLanes(V& v, const void* from) {
  std::memcpy(&v, from, sizeof v);
}

template <typename V>
__attribute__((always_inline)) inline void StoreLanes(void* to, const V& v) {
  std::memcpy(to, &v, sizeof v);
}

// Whether no pixel centre of columns x0..x1 and rows y0..y1 can pass the
// inside test of triangle abc (of signed area `area`, not 0), because
// every one lies off the triangle's box, by a margin far beyond what
// rounding can move the test: most triangles of a fine mesh hold no pixel
// centre, and are then not drawn at all. x0 and y0 are the box's first
// column and row (floored, no less than 0), or a later one.
//
// A centre a distance d left of the box (or right, above, below; d is
// under a pixel for the centres nearest the box on either side) has a
// weight of at most -d / 3w, w the box's larger side plus 2 pixels: the
// weights sum to 1 and every corner lies d or more to its right. Each
// weight is found to within some (300 w^2 + 3 w^3) / |area| units in the
// last place of 1, the steps along a line included, so a margin of
// 1e-6 w^3 / |area| pixels leaves the weight negative with a million times
// its error to spare. The margin is compared as d |area| > 1e-6 w^3.
//
// Four triangles at once, in lanes; x0 .. y1 are whole numbers.
__attribute__((always_inline)) inline void MissesEveryCentre(
    const Lanes& low_x, const Lanes& high_x, const Lanes& low_y, const Lanes& high_y,
    const Lanes& area, const Lanes& x0, const Lanes& x1, const Lanes& y0, const Lanes& y1,
    LaneMask& misses) {
  const Lanes across = high_x - low_x, down = high_y - low_y;
  const Lanes w = (across < down ? down : across) + 2;
  const Lanes least = 1e-6 * w * w * w, size = area < 0 ? -area : area;
  // The centres p + 0.5 of p = from..to: the first at or past `low` is
  // from or from + 1; if it lies past `high` too, no centre is within the
  // box, and the two beside it are the nearest.
  auto clear = [&](const Lanes& low, const Lanes& high, const Lanes& from, const Lanes& to,
                   LaneMask& out) {
    const Lanes first = from + 0.5 < low ? from + 1 : from;
    const Lanes centre = first + 0.5;
    const LaneMask inside = (first <= to) & (centre <= high);
    const LaneMask left = (first - 1 < from) | ((low - (centre - 1)) * size > least);
    const LaneMask right = (first > to) | ((centre - high) * size > least);
    out = ~inside & left & right;
  };
  LaneMask across_clear, down_clear;
  clear(low_x, high_x, x0, x1, across_clear);
  clear(low_y, high_y, y0, y1, down_clear);
  misses = across_clear | down_clear;
}

// The same for one triangle, from its corners, in every lane.
__attribute__((always_inline)) inline bool MissesEveryCentre(const Projected& a, const Projected& b,
                                                             const Projected& c, double area,
                                                             int x0, int x1, int y0, int y1) {
  const Lanes one{1, 1, 1, 1};
  LaneMask misses;
  MissesEveryCentre(std::min({a.x, b.x, c.x}) * one, std::max({a.x, b.x, c.x}) * one,
                    std::min({a.y, b.y, c.y}) * one, std::max({a.y, b.y, c.y}) * one, area * one,
                    x0 * one, x1 * one, y0 * one, y1 * one, misses);
  return misses[0] != 0;
}

// Draws the lines y0..y1 of triangle t, with corners a, b, c and signed
// area `area`, into a view's depth buffer and its nearest triangles.
__attribute__((always_inline)) inline void FillRowsInLanes(const Projected& a, const Projected& b,
                                                           const Projected& c, double area,
                                                           std::uint32_t t, int y0, int y1,
                                                           double* depth, Nearest* nearest) {
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
  const int x1 = std::min(kPixels - 1, static_cast<int>(std::floor(std::max({a.x, b.x, c.x}))));
  // Barycentric weights of each pixel's centre, stepped along the line;
  // inside where all three are positive, whichever the winding.
  const double inv = 1 / area;
  const double ax = (b.y - c.y) * inv, bx = (c.y - a.y) * inv;  // d(wa)/dx, d(wb)/dx
  const double px0 = x0 + 0.5;
  LaneIds ids;
  Lanes lane;  // 0, 1, 2, 3
  for (int l = 0; l < kLanes; ++l) {
    ids[l] = t;
    lane[l] = l;
  }
  for (int group = y0 / kLanes; group <= y1 / kLanes; ++group) {
    const Lanes y = group * kLanes + lane, py = y + 0.5;
    // A lane past the triangle's lines weighs nothing: not a number, it
    // stays one, and is never inside.
    const LaneMask rows = (y >= y0) & (y <= y1);
    const Lanes none = Lanes{} + std::numeric_limits<double>::quiet_NaN();
    Lanes wa = ((b.x - px0) * (c.y - py) - (b.y - py) * (c.x - px0)) * inv;
    wa = rows ? wa : none;
    Lanes wb = ((c.x - px0) * (a.y - py) - (c.y - py) * (a.x - px0)) * inv;
    std::size_t i = PixelIndex(x0, group * kLanes);
    for (int x = x0; x <= x1; ++x, i += kLanes, wa += ax, wb += bx) {
      const Lanes wc = 1.0 - wa - wb;
      const Lanes z = wa * a.z + wb * b.z + wc * c.z;
      Lanes d;
      LoadLanes(d, depth + i);
      // Without branches: which pixels a triangle covers is hard to guess.
      const LaneMask nearer = (wa >= 0) & (wb >= 0) & (wc >= 0) & (z > d);
      StoreLanes(depth + i, reinterpret_cast<Lanes>((reinterpret_cast<LaneMask>(z) & nearer) |
                                                    (reinterpret_cast<LaneMask>(d) & ~nearer)));
      const auto nearer_ids = reinterpret_cast<LaneIds>(nearer);
      LaneIds was;
      LoadLanes(was, nearest + i);
      StoreLanes(nearest + i, (ids & nearer_ids) | (was & ~nearer_ids));
    }
  }
}

// A view's buffers, and the box drawn in so far: x0, x1, y0, y1.
struct Canvas {
  double* depth;
  Nearest* nearest;
  std::array<int, 4>* drawn;
};

// Draws triangles 0 .. count - 1 of a view, with their corners projected
// in `at`, and sets each one's facing: +1 front to the viewer, -1 back, 0
// edge on.
__attribute__((always_inline)) inline void DrawInLanes(const Projected* at,
                                                       const Triangle* triangles,
                                                       std::uint32_t count, std::int8_t* front,
                                                       std::uint8_t* centre_shows, double pixel,
                                                       const Canvas& canvas) {
  std::array<int, 4>& drawn = *canvas.drawn;
  // What is left of drawing triangle t once its box is known and it may
  // hold a pixel centre.
  auto fill = [&](std::uint32_t t, const Projected& a, const Projected& b, const Projected& c,
                  double area, int x0, int y0, bool one_pixel, int y1) {
    if (one_pixel) {
      // Within one pixel's square, as most of a fine mesh's triangles are:
      // its centre alone, by the arithmetic of the first pixel of a line.
      const double inv = 1 / area, px = x0 + 0.5, py = y0 + 0.5;
      const double wa = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) * inv;
      const double wb = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) * inv;
      const double wc = 1.0 - wa - wb;
      const double z = wa * a.z + wb * b.z + wc * c.z;
      const std::size_t i = PixelIndex(x0, y0);
      if (wa >= 0 && wb >= 0 && wc >= 0 && z > canvas.depth[i]) {
        canvas.depth[i] = z;
        canvas.nearest[i] = t;
      }
      return;
    }
    FillRowsInLanes(a, b, c, area, t, y0, y1, canvas.depth, canvas.nearest);
  };
  // Four triangles at a time, their facing, boxes and whether they may
  // hold a pixel centre found in lanes, each lane by the steps one
  // triangle alone takes below: the box's columns and rows floored
  // (from the whole part toward zero, less one where that is above),
  // limited to the page, as whole numbers in doubles.
  const Lanes zero{}, last = Lanes{} + (kPixels - 1);
  using Whole = std::int32_t __attribute__((vector_size(kLanes * sizeof(std::int32_t))));
  // Held to -1 .. kPixels first, which the limits to the page then give
  // the same as the number itself, and which a 32-bit whole number holds.
  const Lanes below = Lanes{} - 1, beyond = Lanes{} + kPixels;
  auto floor = [&](Lanes& v) {
    v = v < below ? below : beyond < v ? beyond : v;
    const Lanes whole = __builtin_convertvector(__builtin_convertvector(v, Whole), Lanes);
    v = whole > v ? whole - 1 : whole;
  };
  // The least of three as std::min({p, q, r}) gives it, the first of equals.
  auto least = [](const Lanes& p, const Lanes& q, const Lanes& r, Lanes& out) {
    out = q < p ? q : p;
    out = r < out ? r : out;
  };
  auto most = [](const Lanes& p, const Lanes& q, const Lanes& r, Lanes& out) {
    out = p < q ? q : p;
    out = out < r ? r : out;
  };
  Lanes box_x0 = Lanes{} + kPixels, box_x1 = Lanes{} - 1, box_y0 = box_x0, box_y1 = box_x1;
  std::uint32_t t = 0;
  for (; t + kLanes <= count; t += kLanes) {
    std::array<std::array<Projected, 3>, kLanes> corners;
    Lanes ax, ay, bx, by, cx, cy;
    for (int l = 0; l < kLanes; ++l) {
      const Triangle& k = triangles[t + static_cast<std::uint32_t>(l)];
      corners[l] = {at[k[0]], at[k[1]], at[k[2]]};
      ax[l] = corners[l][0].x;
      ay[l] = corners[l][0].y;
      bx[l] = corners[l][1].x;
      by[l] = corners[l][1].y;
      cx[l] = corners[l][2].x;
      cy[l] = corners[l][2].y;
    }
    const Lanes area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    Lanes low_x, high_x, low_y, high_y;
    least(ax, bx, cx, low_x);
    most(ax, bx, cx, high_x);
    least(ay, by, cy, low_y);
    most(ay, by, cy, high_y);
    Lanes x0 = low_x, x1 = high_x, y0 = low_y, y1 = high_y;
    floor(x0);
    floor(x1);
    floor(y0);
    floor(y1);
    x0 = x0 < zero ? zero : x0;
    y0 = y0 < zero ? zero : y0;
    x1 = last < x1 ? last : x1;
    y1 = last < y1 ? last : y1;
    const LaneMask shown = (area != 0) & (y0 <= y1) & (x0 <= x1);
    box_x0 = shown & (x0 < box_x0) ? x0 : box_x0;
    box_x1 = shown & (box_x1 < x1) ? x1 : box_x1;
    box_y0 = shown & (y0 < box_y0) ? y0 : box_y0;
    box_y1 = shown & (box_y1 < y1) ? y1 : box_y1;
    LaneMask misses;
    MissesEveryCentre(low_x, high_x, low_y, high_y, area, x0, x1, y0, y1, misses);
    const LaneMask drawn_in = shown & ~misses;
    for (int l = 0; l < kLanes; ++l) {
      const std::uint32_t u = t + static_cast<std::uint32_t>(l);
      front[u] = area[l] > 0 ? 1 : area[l] < 0 ? -1 : 0;
      if (drawn_in[l] == 0) continue;
      fill(u, corners[l][0], corners[l][1], corners[l][2], area[l], static_cast<int>(x0[l]),
           static_cast<int>(y0[l]), x0[l] == x1[l] && y0[l] == y1[l], static_cast<int>(y1[l]));
    }
  }
  for (int l = 0; l < kLanes; ++l)
    if (box_x0[l] <= box_x1[l])
      drawn = {std::min(drawn[0], static_cast<int>(box_x0[l])),
               std::max(drawn[1], static_cast<int>(box_x1[l])),
               std::min(drawn[2], static_cast<int>(box_y0[l])),
               std::max(drawn[3], static_cast<int>(box_y1[l]))};
  // The last few one at a time.
  for (; t < count; ++t) {
    const Projected a = at[triangles[t][0]], b = at[triangles[t][1]], c = at[triangles[t][2]];
    const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    front[t] = area > 0 ? 1 : area < 0 ? -1 : 0;
    if (area == 0) continue;
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    const int y1 = std::min(kPixels - 1, static_cast<int>(std::floor(std::max({a.y, b.y, c.y}))));
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    const int x1 = std::min(kPixels - 1, static_cast<int>(std::floor(std::max({a.x, b.x, c.x}))));
    if (y0 > y1 || x0 > x1) continue;
    drawn = {std::min(drawn[0], x0), std::max(drawn[1], x1), std::min(drawn[2], y0),
             std::max(drawn[3], y1)};
    if (MissesEveryCentre(a, b, c, area, x0, x1, y0, y1)) continue;
    fill(t, a, b, c, area, x0, y0, x0 == x1 && y0 == y1, y1);
  }
  // Triangles too small to hold a pixel's centre: by their own centre,
  // whether it lies no deeper than the nearest surface there, less a pixel.
  // The centres are divided out four at a time.
  auto vote = [&](std::uint32_t t, double cx, double cy, double cz) {
    const int x = std::clamp(static_cast<int>(cx), 0, kPixels - 1);
    const int y = std::clamp(static_cast<int>(cy), 0, kPixels - 1);
    centre_shows[t] = cz >= canvas.depth[PixelIndex(x, y)] - pixel;
  };
  t = 0;
  for (; t + kLanes <= count; t += kLanes) {
    Lanes sx, sy, sz;
    for (int l = 0; l < kLanes; ++l) {
      const Triangle& corners = triangles[t + static_cast<std::uint32_t>(l)];
      const Projected a = at[corners[0]], b = at[corners[1]], c = at[corners[2]];
      sx[l] = a.x + b.x + c.x;
      sy[l] = a.y + b.y + c.y;
      sz[l] = a.z + b.z + c.z;
    }
    const Lanes cx = sx / 3.0, cy = sy / 3.0, cz = sz / 3.0;
    for (int l = 0; l < kLanes; ++l) vote(t + static_cast<std::uint32_t>(l), cx[l], cy[l], cz[l]);
  }
  for (; t < count; ++t) {
    const Projected a = at[triangles[t][0]], b = at[triangles[t][1]], c = at[triangles[t][2]];
    vote(t, (a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3);
  }
}

struct Drawing {
  // One triangle's lines y0..y1.
  void (*fill_rows)(const Projected&, const Projected&, const Projected&, double, std::uint32_t,
                    int, int, double*, Nearest*);
  // A view's triangles, as DrawInLanes.
  void (*draw)(const Projected*, const Triangle*, std::uint32_t, std::int8_t*, std::uint8_t*,
               double, const Canvas&);
};

void FillRowsPlain(const Projected& a, const Projected& b, const Projected& c, double area,
                   std::uint32_t t, int y0, int y1, double* depth, Nearest* nearest) {
  FillRowsInLanes(a, b, c, area, t, y0, y1, depth, nearest);
}

void DrawPlain(const Projected* at, const Triangle* triangles, std::uint32_t count,
               std::int8_t* front, std::uint8_t* centre_shows, double pixel, const Canvas& canvas) {
  DrawInLanes(at, triangles, count, front, centre_shows, pixel, canvas);
}

#if defined(__x86_64__)
// The same arithmetic in one instruction for all four lanes where the
// processor has AVX2 (it never fuses a multiply with an add).
__attribute__((target("avx2"))) void FillRowsAvx2(const Projected& a, const Projected& b,
                                                  const Projected& c, double area, std::uint32_t t,
                                                  int y0, int y1, double* depth, Nearest* nearest) {
  FillRowsInLanes(a, b, c, area, t, y0, y1, depth, nearest);
}

__attribute__((target("avx2"))) void DrawAvx2(const Projected* at, const Triangle* triangles,
                                              std::uint32_t count, std::int8_t* front,
                                              std::uint8_t* centre_shows, double pixel,
                                              const Canvas& canvas) {
  DrawInLanes(at, triangles, count, front, centre_shows, pixel, canvas);
}
#endif

const Drawing kDrawing = [] {
#if defined(__x86_64__)
  if (ProcessorHasAvx2()) return Drawing{&FillRowsAvx2, &DrawAvx2};
#endif
  return Drawing{&FillRowsPlain, &DrawPlain};
}();

void FillRows(const Projected& a, const Projected& b, const Projected& c, double area,
              std::uint32_t t, int y0, int y1, std::vector<double>& depth,
              std::vector<Nearest>& nearest) {
  kDrawing.fill_rows(a, b, c, area, t, y0, y1, depth.data(), nearest.data());
}

struct ViewVotes {
  std::vector<std::int16_t> pixels;
  std::vector<std::int8_t> front;
  std::vector<std::uint8_t> centre_shows;
};

// A view's depth buffer and nearest triangles, left clear after each view.
// Each thread keeps its own for the whole run: a small object's views are
// drawn in less time than fresh buffers take to be made.
struct ViewBuffers {
  std::vector<double> depth =
      std::vector<double>(kViewPixels, -std::numeric_limits<double>::infinity());
  std::vector<Nearest> nearest = std::vector<Nearest>(kViewPixels, kNone);
};

ViewBuffers& ThisThreadsBuffers() {
  thread_local ViewBuffers buffers;
  return buffers;
}

// Draws views into the buffers of the thread it runs on; one per worker.
class ViewDrawer {
 public:
  ViewDrawer(std::span<const Vec3> points, std::span<const Triangle> triangles, double radius)
      : points_(points),
        triangles_(triangles),
        radius_(radius),
        pixel_(2 * radius / kPixels),
        at_(points.size()) {}

  void Draw(int k, ViewVotes& votes) {
    ViewBuffers& buffers = ThisThreadsBuffers();
    const View view = ViewFrom(k);
    for (std::size_t i = 0; i < points_.size(); ++i)
      at_[i] = {(Dot(points_[i], view.across) + radius_) / pixel_,
                (Dot(points_[i], view.up) + radius_) / pixel_, Dot(points_[i], view.toward)};
    drawn_ = {kPixels, -1, kPixels, -1};
    // Nothing is allocated between drawing and clearing.
    votes.front.resize(triangles_.size());
    votes.centre_shows.resize(triangles_.size());
    votes.pixels.assign(triangles_.size(), 0);
    kDrawing.draw(at_.data(), triangles_.data(), static_cast<std::uint32_t>(triangles_.size()),
                  votes.front.data(), votes.centre_shows.data(), pixel_,
                  {buffers.depth.data(), buffers.nearest.data(), &drawn_});
    // The pixels each triangle is the nearest at, counted in the box drawn
    // in, which is cleared on the way for the next view (a pixel's depth
    // changed only where its nearest triangle did). A triangle is mostly
    // the nearest at many pixels in a row: each run is added at once.
    if (drawn_[0] > drawn_[1] || drawn_[2] > drawn_[3]) return;
    std::int16_t* const pixels = votes.pixels.data();
    const std::int8_t* const front = votes.front.data();
    Nearest* const nearest = buffers.nearest.data();
    double* const depth = buffers.depth.data();
    std::uint32_t run_of = kNone;
    int run = 0;
    auto add_run = [&] {
      if (run_of != kNone)
        pixels[run_of] = static_cast<std::int16_t>(pixels[run_of] + front[run_of] * run);
    };
    ForRuns(drawn_[0], drawn_[1], drawn_[2], drawn_[3], [&](std::size_t first, std::size_t last) {
      for (std::size_t i = first; i < last; ++i) {
        const auto t = static_cast<std::uint32_t>(nearest[i]);
        if (t == kNone) continue;
        nearest[i] = kNone;
        depth[i] = -std::numeric_limits<double>::infinity();
        if (t != run_of) {
          add_run();
          run_of = t;
          run = 0;
        }
        ++run;
      }
    });
    add_run();
  }

 private:
  std::span<const Vec3> points_;
  std::span<const Triangle> triangles_;
  double radius_, pixel_;
  std::vector<Projected> at_;
  std::array<int, 4> drawn_{};  // the box drawn in: x0, x1, y0, y1
};

// Runs work(0) .. work(workers - 1) side by side.
template <typename Work>
void Share(int workers, const Work& work) {
  RunWorkers(workers, std::function<void(int)>(work));
}

// The votes of views k = 0, 1, ... for triangle t, in the order one view
// after another gives them: the view's pixels first, then the centre unless
// the triangle already shows.
void Count(std::span<const ViewVotes> views, std::size_t t, bool& seen, long& facing) {
  for (const ViewVotes& votes : views) {
    if (votes.pixels[t] != 0) {
      seen = true;
      facing += votes.pixels[t];
    }
    if (seen && facing != 0) continue;
    if (votes.centre_shows[t] != 0) {
      seen = true;
      facing += votes.front[t];
    }
  }
}

// Holds each worker until all have come, then runs `between` on the last
// to come before letting them go on. The steps here last microseconds:
// the workers spin a little, then sleep until woken.
template <typename Between>
class Rendezvous {
 public:
  Rendezvous(int workers, Between between) : workers_(workers), between_(between) {}
  void ArriveAndWait() {
    const unsigned round = round_.load(std::memory_order_acquire);
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == workers_) {
      arrived_.store(0, std::memory_order_relaxed);
      between_();
      round_.store(round + 1, std::memory_order_release);
      round_.notify_all();
      return;
    }
    for (int spin = 0; spin < 1000; ++spin)
      if (round_.load(std::memory_order_acquire) != round) return;
    // Asleep until the round moves on: a worker that gave its processor
    // back over and over would keep it busy in the kernel instead.
    round_.wait(round, std::memory_order_acquire);
  }

 private:
  const int workers_;
  Between between_;
  std::atomic<int> arrived_{0};
  std::atomic<unsigned> round_{0};
};

// One view at a time, drawn by all the workers together: the triangles are
// filed by the bands of rows they cross, each worker fills whole bands, and
// every pixel still sees the triangles in their order. Memory is a few
// bytes a triangle, however many workers there are.
class Looker {
 public:
  Looker(std::span<const Vec3> points, std::span<const Triangle> triangles, double radius,
         int workers)
      : points_(points),
        triangles_(triangles),
        radius_(radius),
        pixel_(2 * radius / kPixels),
        workers_(workers),
        depth_(kViewPixels),
        nearest_(kViewPixels),
        front_(triangles.size()),
        pixels_(triangles.size()),
        bands_of_(triangles.size()),
        filed_count_(static_cast<std::size_t>(workers) * kBands),
        seen_(triangles.size(), 0),
        facing_(triangles.size(), 0) {}

  Sightings Look() {
    view_ = ViewFrom(0);
    auto between = [this] { Between(); };
    Rendezvous<decltype(between)> sync(workers_, between);
    auto work = [&](int worker) {
      while (view_number_ < kViews) {
        Project(worker);
        sync.ArriveAndWait();  // Between() files the bands
        File(worker);
        sync.ArriveAndWait();
        for (int band; (band = next_band_++) < static_cast<int>(kBands);) FillBand(band);
        sync.ArriveAndWait();  // Between() counts the pixels
        Count(worker);
        sync.ArriveAndWait();  // Between() moves on to the next view
      }
    };
    RunWorkers(workers_, work);
    Sightings sightings{std::vector<bool>(triangles_.size()), std::move(facing_)};
    for (std::size_t t = 0; t < triangles_.size(); ++t) sightings.seen[t] = seen_[t] != 0;
    return sightings;
  }

 private:
  static constexpr std::size_t kBands = 32;
  static constexpr int kBandRows = kPixels / static_cast<int>(kBands);
  // A band's rows are then one run of the buffers.
  static_assert(kBandRows % kLanes == 0);
  // The step that every worker has just finished.
  enum class Step { kProject, kFile, kFill, kCount };

  // A point in the view's pixels, and its height toward the viewer.
  Projected At(std::uint32_t v) const {
    const Vec3 p = points_[v];
    return {(Dot(p, view_.across) + radius_) / pixel_, (Dot(p, view_.up) + radius_) / pixel_,
            Dot(p, view_.toward)};
  }

  std::pair<std::size_t, std::size_t> Range(int worker) const {
    const std::size_t n = triangles_.size(), w = static_cast<std::size_t>(worker),
                      all = static_cast<std::size_t>(workers_);
    return {n * w / all, n * (w + 1) / all};
  }

  // Each triangle's facing and the bands its rows cross; how many each
  // worker's share puts in each band.
  void Project(int worker) {
    const auto [begin, end] = Range(worker);
    std::uint32_t* count = &filed_count_[static_cast<std::size_t>(worker) * kBands];
    std::fill(count, count + kBands, 0u);
    for (std::size_t t = begin; t < end; ++t) {
      const Projected a = At(triangles_[t][0]), b = At(triangles_[t][1]), c = At(triangles_[t][2]);
      const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
      front_[t] = area > 0 ? 1 : area < 0 ? -1 : 0;
      pixels_[t] = 0;
      const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
      const int y1 = std::min(kPixels - 1, static_cast<int>(std::floor(std::max({a.y, b.y, c.y}))));
      // Edge on, or off the rows: drawn in no band.
      if (area == 0 || y0 > y1) {
        bands_of_[t] = {1, 0};
        continue;
      }
      bands_of_[t] = {static_cast<std::uint8_t>(y0 / kBandRows),
                      static_cast<std::uint8_t>(y1 / kBandRows)};
      for (int band = y0 / kBandRows; band <= y1 / kBandRows; ++band) ++count[band];
    }
  }

  void File(int worker) {
    const auto [begin, end] = Range(worker);
    std::uint32_t* at = &filed_count_[static_cast<std::size_t>(worker) * kBands];
    for (std::size_t t = begin; t < end; ++t)
      for (int band = bands_of_[t][0]; band <= bands_of_[t][1]; ++band)
        filed_[at[band]++] = static_cast<std::uint32_t>(t);
  }

  void FillBand(int band) {
    const int row0 = band * kBandRows, row1 = row0 + kBandRows - 1;
    const auto first = static_cast<std::size_t>(row0) * kPixels,
               last = static_cast<std::size_t>(row1 + 1) * kPixels;
    std::fill(depth_.begin() + static_cast<std::ptrdiff_t>(first),
              depth_.begin() + static_cast<std::ptrdiff_t>(last),
              -std::numeric_limits<double>::infinity());
    std::fill(nearest_.begin() + static_cast<std::ptrdiff_t>(first),
              nearest_.begin() + static_cast<std::ptrdiff_t>(last), kNone);
    for (std::size_t k = band_start_[static_cast<std::size_t>(band)];
         k < band_start_[static_cast<std::size_t>(band) + 1]; ++k)
      Fill(filed_[k], row0, row1);
  }

  // Draws the rows row0..row1 of triangle t into the depth buffer.
  void Fill(std::uint32_t t, int row0, int row1) {
    const Projected a = At(triangles_[t][0]), b = At(triangles_[t][1]), c = At(triangles_[t][2]);
    const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    const int y0 = std::max(row0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    const int y1 = std::min(row1, static_cast<int>(std::floor(std::max({a.y, b.y, c.y}))));
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    const int x1 = std::min(kPixels - 1, static_cast<int>(std::floor(std::max({a.x, b.x, c.x}))));
    if (MissesEveryCentre(a, b, c, area, x0, x1, y0, y1)) return;
    FillRows(a, b, c, area, t, y0, y1, depth_, nearest_);
  }

  // This view's votes for each triangle of the worker's share: its pixels
  // first, then its centre, for one too small to hold a pixel's centre,
  // unless it already shows.
  void Count(int worker) {
    const auto [begin, end] = Range(worker);
    for (std::size_t t = begin; t < end; ++t) {
      if (pixels_[t] != 0) {
        seen_[t] = 1;
        facing_[t] += pixels_[t];
      }
      if (seen_[t] != 0 && facing_[t] != 0) continue;
      const Projected a = At(triangles_[t][0]), b = At(triangles_[t][1]), c = At(triangles_[t][2]);
      const double cx = (a.x + b.x + c.x) / 3, cy = (a.y + b.y + c.y) / 3,
                   cz = (a.z + b.z + c.z) / 3;
      const int x = std::clamp(static_cast<int>(cx), 0, kPixels - 1);
      const int y = std::clamp(static_cast<int>(cy), 0, kPixels - 1);
      if (cz >= depth_[PixelIndex(x, y)] - pixel_) {
        seen_[t] = 1;
        facing_[t] += front_[t];
      }
    }
  }

  // Run by one worker while the others wait, after each step.
  void Between() {
    switch (step_) {
      case Step::kProject: {
        // Each band's list: the workers' shares one after another, so in
        // triangle order; each worker's count becomes where it files next.
        std::size_t total = 0;
        for (std::size_t band = 0; band < kBands; ++band) {
          band_start_[band] = total;
          for (std::size_t w = 0; w < static_cast<std::size_t>(workers_); ++w) {
            std::uint32_t& count = filed_count_[w * kBands + band];
            const std::size_t here = count;
            count = static_cast<std::uint32_t>(total);
            total += here;
          }
        }
        band_start_[kBands] = total;
        filed_.resize(total);
        next_band_ = 0;
        step_ = Step::kFile;
        return;
      }
      case Step::kFile:
        step_ = Step::kFill;
        return;
      case Step::kFill:
        for (const Nearest id : nearest_)
          if (const auto t = static_cast<std::uint32_t>(id); t != kNone)
            pixels_[t] = static_cast<std::int16_t>(pixels_[t] + front_[t]);
        step_ = Step::kCount;
        return;
      case Step::kCount:
        ++view_number_;
        if (view_number_ < kViews) view_ = ViewFrom(view_number_);
        step_ = Step::kProject;
        return;
    }
  }

  std::span<const Vec3> points_;
  std::span<const Triangle> triangles_;
  double radius_, pixel_;
  int workers_;
  View view_;
  int view_number_ = 0;
  Step step_ = Step::kProject;
  std::vector<double> depth_;
  std::vector<Nearest> nearest_;
  std::vector<std::int8_t> front_;    // +1: front to the viewer, -1: back, 0: edge on
  std::vector<std::int16_t> pixels_;  // the front times the pixels at which it is the nearest
  std::vector<std::array<std::uint8_t, 2>> bands_of_;  // first and last band; first > last: none
  std::vector<std::uint32_t> filed_count_;             // per worker and band
  std::array<std::size_t, kBands + 1> band_start_{};
  std::vector<std::uint32_t> filed_;  // each band's triangles, band after band
  std::atomic<int> next_band_{0};
  std::vector<std::uint8_t> seen_;
  std::vector<long> facing_;
};

// Each worker draws whole views, and the votes of `at_once` views (no
// fewer than the workers) are kept to be counted in view order.
Sightings LookViewByView(std::span<const Vec3> points, std::span<const Triangle> triangles,
                         double radius, int workers, int at_once) {
  const std::size_t n = triangles.size();
  Sightings sightings{std::vector<bool>(n, false), std::vector<long>(n, 0)};
  std::vector<ViewDrawer> drawers(static_cast<std::size_t>(workers),
                                  ViewDrawer(points, triangles, radius));
  std::vector<ViewVotes> votes(static_cast<std::size_t>(at_once));
  std::vector<std::uint8_t> seen(n, 0);
  for (int first = 0; first < kViews; first += at_once) {
    const int count = std::min(at_once, kViews - first);
    std::atomic<int> next{0};
    Share(workers, [&](int worker) {
      for (int j; (j = next++) < count;)
        drawers[static_cast<std::size_t>(worker)].Draw(first + j,
                                                       votes[static_cast<std::size_t>(j)]);
    });
    const std::span<const ViewVotes> drawn(votes.data(), static_cast<std::size_t>(count));
    Share(workers, [&](int worker) {
      const std::size_t begin = n * static_cast<std::size_t>(worker) / workers,
                        end = n * static_cast<std::size_t>(worker + 1) / workers;
      for (std::size_t t = begin; t < end; ++t) {
        bool shows = seen[t] != 0;
        Count(drawn, t, shows, sightings.facing[t]);
        seen[t] = shows;
      }
    });
  }
  for (std::size_t t = 0; t < n; ++t) sightings.seen[t] = seen[t] != 0;
  return sightings;
}

int Workers(std::size_t triangles) {
  // A small object's views are quicker drawn than threads are started.
  if (triangles < 64) return 1;
  return std::min(MostWorkers(), 16);
}

}  // namespace

Sightings LookFromOutside(std::span<const Vec3> points, std::span<const Triangle> triangles,
                          std::size_t side_by_side_bytes) {
  const std::size_t n = triangles.size();
  // The views frame the triangles alone: points that no triangle uses
  // must not move the pixel grid.
  double radius = 0;
  for (const Triangle& t : triangles)
    for (std::uint32_t v : t) radius = std::max(radius, Length(points[v]));
  if (!(radius > 0)) return {std::vector<bool>(n, true), std::vector<long>(n, 0)};
  const auto workers = static_cast<std::size_t>(Workers(n));
  const std::size_t votes = 4 * n + 1,
                    drawer = sizeof(Projected) * points.size() + 16 * kViewPixels;
  // Views drawn side by side each keep every point projected, and their
  // votes until they are counted in view order.
  if (workers * (votes + drawer) > side_by_side_bytes)
    return Looker(points, triangles, radius, static_cast<int>(workers)).Look();
  // A whole number of views for each worker: in a batch of 9 on 2
  // workers, one would wait a ninth of the batch for the other.
  std::size_t at_once =
      std::min<std::size_t>((side_by_side_bytes - workers * drawer) / votes, std::size_t{kViews});
  if (at_once > workers) at_once -= at_once % workers;
  return LookViewByView(points, triangles, radius, static_cast<int>(workers),
                        static_cast<int>(at_once));
}

}  // namespace v10
