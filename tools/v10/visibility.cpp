#include "visibility.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>

namespace v10 {

namespace {

// Views all round, and pixels across each: enough that a part a hundredth
// of the object's size wide is seen when it is on the outside.
constexpr int kViews = 48;
constexpr int kPixels = 128;
constexpr std::size_t kViewPixels = static_cast<std::size_t>(kPixels) * kPixels;
// Views are drawn by threads, as many at once as memory allows for the
// votes kept; the votes are then counted in view order, so the threads
// change no result.
constexpr std::size_t kVoteBytes = std::size_t{256} << 20;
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

// What one view saw of each triangle: its facing (+1: front to the viewer,
// -1: back, 0: edge on) times the pixels at which it is the nearest, and
// whether its centre lies on the nearest surface there.
static_assert(kViewPixels <= 32767, "a view's pixel votes for one triangle fit 16 bits");
struct ViewVotes {
  std::vector<std::int16_t> pixels;
  std::vector<std::int8_t> front;
  std::vector<std::uint8_t> centre_shows;
};

// Draws views into its own buffers; one per thread.
class ViewDrawer {
 public:
  ViewDrawer(std::span<const Vec3> points, std::span<const Triangle> triangles, double radius)
      : points_(points),
        triangles_(triangles),
        radius_(radius),
        pixel_(2 * radius / kPixels),
        depth_(kViewPixels),
        nearest_(kViewPixels),
        at_(points.size()) {}

  void Draw(int k, ViewVotes& votes) {
    const View view = ViewFrom(k);
    for (std::size_t i = 0; i < points_.size(); ++i)
      at_[i] = {(Dot(points_[i], view.across) + radius_) / pixel_,
                (Dot(points_[i], view.up) + radius_) / pixel_, Dot(points_[i], view.toward)};
    std::fill(depth_.begin(), depth_.end(), -std::numeric_limits<double>::infinity());
    std::fill(nearest_.begin(), nearest_.end(), kNone);
    votes.front.resize(triangles_.size());
    votes.centre_shows.resize(triangles_.size());
    for (std::uint32_t t = 0; t < triangles_.size(); ++t) votes.front[t] = Fill(t);
    votes.pixels.assign(triangles_.size(), 0);
    for (std::uint32_t t : nearest_)
      if (t != kNone) votes.pixels[t] = static_cast<std::int16_t>(votes.pixels[t] + votes.front[t]);
    // Triangles too small to hold a pixel's centre: by their own centre.
    for (std::uint32_t t = 0; t < triangles_.size(); ++t) {
      const Projected a = at_[triangles_[t][0]], b = at_[triangles_[t][1]],
                      c = at_[triangles_[t][2]];
      const double cx = (a.x + b.x + c.x) / 3, cy = (a.y + b.y + c.y) / 3,
                   cz = (a.z + b.z + c.z) / 3;
      const int x = std::clamp(static_cast<int>(cx), 0, kPixels - 1);
      const int y = std::clamp(static_cast<int>(cy), 0, kPixels - 1);
      votes.centre_shows[t] =
          cz >=
          depth_[static_cast<std::size_t>(y) * kPixels + static_cast<std::size_t>(x)] - pixel_;
    }
  }

 private:
  // Draws triangle t into the depth buffer; returns its facing.
  std::int8_t Fill(std::uint32_t t) {
    const Projected a = at_[triangles_[t][0]], b = at_[triangles_[t][1]], c = at_[triangles_[t][2]];
    const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (area == 0) return 0;
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    const int x1 = std::min(kPixels - 1, static_cast<int>(std::floor(std::max({a.x, b.x, c.x}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    const int y1 = std::min(kPixels - 1, static_cast<int>(std::floor(std::max({a.y, b.y, c.y}))));
    // Barycentric weights of each pixel's centre, stepped along the line;
    // inside where all three are positive, whichever the winding.
    const double inv = 1 / area;
    const double ax = (b.y - c.y) * inv, bx = (c.y - a.y) * inv;  // d(wa)/dx, d(wb)/dx
    for (int y = y0; y <= y1; ++y) {
      const double py = y + 0.5, px0 = x0 + 0.5;
      double wa = ((b.x - px0) * (c.y - py) - (b.y - py) * (c.x - px0)) * inv;
      double wb = ((c.x - px0) * (a.y - py) - (c.y - py) * (a.x - px0)) * inv;
      std::size_t i = static_cast<std::size_t>(y) * kPixels + static_cast<std::size_t>(x0);
      for (int x = x0; x <= x1; ++x, ++i, wa += ax, wb += bx) {
        const double wc = 1 - wa - wb;
        const double z = wa * a.z + wb * b.z + wc * c.z;
        // Without branches: which pixels a triangle covers is hard to guess.
        const bool nearer = (wa >= 0) & (wb >= 0) & (wc >= 0) & (z > depth_[i]);
        depth_[i] = nearer ? z : depth_[i];
        nearest_[i] = nearer ? t : nearest_[i];
      }
    }
    return area > 0 ? 1 : -1;
  }

  std::span<const Vec3> points_;
  std::span<const Triangle> triangles_;
  double radius_, pixel_;
  std::vector<double> depth_;
  std::vector<std::uint32_t> nearest_;
  std::vector<Projected> at_;
};

// Runs work(0) .. work(workers - 1), each but the first on a thread of its own.
template <typename Work>
void Share(int workers, const Work& work) {
  std::vector<std::thread> threads;
  for (int w = 1; w < workers; ++w) threads.emplace_back(work, w);
  work(0);
  for (std::thread& thread : threads) thread.join();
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

int Workers(std::size_t triangles) {
  // A small object's views are quicker drawn than threads are started.
  if (triangles < 64) return 1;
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kViews);
}

}  // namespace

Sightings LookFromOutside(std::span<const Vec3> points, std::span<const Triangle> triangles) {
  const std::size_t n = triangles.size();
  Sightings sightings{std::vector<bool>(n, false), std::vector<long>(n, 0)};
  // The views frame the triangles alone: points that no triangle uses
  // must not move the pixel grid.
  double radius = 0;
  for (const Triangle& t : triangles)
    for (std::uint32_t v : t) radius = std::max(radius, Length(points[v]));
  if (!(radius > 0)) {
    sightings.seen.assign(n, true);
    return sightings;
  }
  const std::size_t per_view = 4 * n + 1;
  const int at_once =
      static_cast<int>(std::clamp<std::size_t>(kVoteBytes / per_view, 1, std::size_t{kViews}));
  // Each thread projects every point for itself.
  const std::size_t per_drawer = sizeof(Projected) * points.size() + 12 * kViewPixels;
  const int workers = std::min(
      {Workers(n), at_once,
       static_cast<int>(std::clamp<std::size_t>(kVoteBytes / per_drawer, 1, std::size_t{kViews}))});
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

}  // namespace v10
