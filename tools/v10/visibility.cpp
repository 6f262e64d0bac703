#include "visibility.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace v10 {

namespace {

// Views all round, and pixels across each: enough that a part a hundredth
// of the object's size wide is seen when it is on the outside.
constexpr int kViews = 48;
constexpr int kPixels = 128;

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

}  // namespace

Sightings LookFromOutside(std::span<const Vec3> points, std::span<const Triangle> triangles) {
  Sightings sightings{std::vector<bool>(triangles.size(), false),
                      std::vector<long>(triangles.size(), 0)};
  std::vector<bool>& seen = sightings.seen;
  // The views frame the triangles alone: points that no triangle uses
  // must not move the pixel grid.
  double radius = 0;
  for (const Triangle& t : triangles)
    for (std::uint32_t v : t) radius = std::max(radius, Length(points[v]));
  if (!(radius > 0)) {
    seen.assign(triangles.size(), true);
    return sightings;
  }
  // +1 where the front faces the viewer: the corners then run
  // counter-clockwise in the view's (across, up) plane.
  std::vector<int> front(triangles.size());
  const double pixel = 2 * radius / kPixels;
  std::vector<double> depth(kPixels * kPixels);
  std::vector<std::uint32_t> nearest(kPixels * kPixels);
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  struct Projected {
    double x, y, z;
  };
  std::vector<Projected> at(points.size());
  for (int k = 0; k < kViews; ++k) {
    const View view = ViewFrom(k);
    for (std::size_t i = 0; i < points.size(); ++i)
      at[i] = {(Dot(points[i], view.across) + radius) / pixel,
               (Dot(points[i], view.up) + radius) / pixel, Dot(points[i], view.toward)};
    std::fill(depth.begin(), depth.end(), -std::numeric_limits<double>::infinity());
    std::fill(nearest.begin(), nearest.end(), kNone);
    for (std::uint32_t t = 0; t < triangles.size(); ++t) {
      const Projected a = at[triangles[t][0]], b = at[triangles[t][1]], c = at[triangles[t][2]];
      const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
      front[t] = area > 0 ? 1 : area < 0 ? -1 : 0;
      if (area == 0) continue;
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
          if (wa < 0 || wb < 0 || wc < 0) continue;
          const double z = wa * a.z + wb * b.z + wc * c.z;
          if (z > depth[i]) {
            depth[i] = z;
            nearest[i] = t;
          }
        }
      }
    }
    for (std::uint32_t t : nearest)
      if (t != kNone) {
        seen[t] = true;
        sightings.facing[t] += front[t];
      }
    // Triangles too small to hold a pixel's centre: by their own centre.
    for (std::uint32_t t = 0; t < triangles.size(); ++t) {
      if (seen[t] && sightings.facing[t] != 0) continue;
      const Projected a = at[triangles[t][0]], b = at[triangles[t][1]], c = at[triangles[t][2]];
      const double cx = (a.x + b.x + c.x) / 3, cy = (a.y + b.y + c.y) / 3,
                   cz = (a.z + b.z + c.z) / 3;
      const int x = std::clamp(static_cast<int>(cx), 0, kPixels - 1);
      const int y = std::clamp(static_cast<int>(cy), 0, kPixels - 1);
      if (cz >=
          depth[static_cast<std::size_t>(y) * kPixels + static_cast<std::size_t>(x)] - pixel) {
        seen[t] = true;
        sightings.facing[t] += front[t];
      }
    }
  }
  return sightings;
}

}  // namespace v10
