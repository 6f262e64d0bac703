/*
 * Supplies what is needed to compare two ways of drawing: a heavy object built from a seed, two
 * pages filled with the same pattern, and a text naming the first pixel that differs. The object
 * takes its random numbers from one generator in a fixed order, so a seed stands for one sequence
 * of draws.
 */
#include "raster_oracle.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "display/kit.h"
#include "math/fixed.h"
#include "raster/gtriangle.h"

namespace raster_oracle {

namespace {

// SplitMix64: the same numbers from every compiler and library, which the
// standard distributions do not promise.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1), from the top 53 bits.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // n must be above zero. The remainder favours low results slightly, which is negligible for an n
  // as small as the 20 used here.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t state_;
};

}  // namespace

void BuildSeededWorstCase(ObjectTYPE& object, std::uint64_t seed) {
  constexpr int kCircles = 15;
  constexpr int kCorners = MaxPolygonVertices;
  constexpr double kPi = 3.14159265358979323846;
  Random random(seed);
  object = ObjectTYPE{};
  object.NumOfVertices = kCircles * kCorners;
  for (int r = 0; r < kCircles; ++r) {
    // A plane normal uniform over the sphere, and two unit vectors u, w that
    // span the plane.
    const double nz = 2.0 * random.Unit() - 1.0;
    // A uniform height together with a uniform angle gives a uniform point on the sphere; nz stays
    // within -1 and 1, so the root is real.
    const double ring = std::sqrt(1.0 - nz * nz);
    const double phi = 2.0 * kPi * random.Unit();
    const double n[3] = {ring * std::cos(phi), ring * std::sin(phi), nz};
    // The helper axis is x unless n lies close to it, then y. This keeps the cross product well
    // away from zero, so dividing by its length is sound.
    const double a[3] = {std::fabs(n[0]) < 0.9 ? 1.0 : 0.0, std::fabs(n[0]) < 0.9 ? 0.0 : 1.0, 0.0};
    double u[3] = {n[1] * a[2] - n[2] * a[1], n[2] * a[0] - n[0] * a[2], n[0] * a[1] - n[1] * a[0]};
    const double ulen = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& e : u) e /= ulen;
    const double w[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2],
                         n[0] * u[1] - n[1] * u[0]};
    // The radius lies from 440 up to 540. Adding, removing or reordering draws would change the
    // object that each seed gives.
    const double radius = 440.0 + 100.0 * random.Unit();
    const double turn = 2.0 * kPi * random.Unit();
    for (int k = 0; k < kCorners; ++k) {
      const double t = turn + 2.0 * kPi * k / kCorners;
      VertexTYPE& v = object.Vertex[r * kCorners + k];
      const auto at = [&](int axis) {
        return FixedFromInt(static_cast<std::int16_t>(
            std::lround(radius * (std::cos(t) * u[axis] + std::sin(t) * w[axis]))));
      };
      v.Vox = at(0);
      v.Voy = at(1);
      v.Voz = at(2);
    }
  }
  object.NumOfPolygons = MaxPolygons;
  for (int k = 0; k < MaxPolygons; ++k) {
    const int r = k % kCircles;
    const bool reversed = (k / kCircles) % 2 == 1;
    // The start is drawn once per polygon, after all the circles. A reversed polygon starting at 3
    // runs 3, 2, 1, 0, 19 and on down.
    const int start = random.Below(kCorners);
    PolygonTYPE& polygon = object.Polygon[k];
    polygon.NumOfVertices = kCorners;
    polygon.color = 1;
    for (int j = 0; j < kCorners; ++j) {
      const int corner = reversed ? (start - j + kCorners) % kCorners : (start + j) % kCorners;
      polygon.Vertex[j] = static_cast<std::int16_t>(r * kCorners + corner);
    }
  }
}

void FillBothPagesAlike() {
  x_set_mode(1, 320);
  for (int i = 0; i < kPageBytes; ++i) {
    // The step of 7 is odd, so the pattern takes all 256 byte values before it repeats, and
    // neighbours differ; a missed or shifted write is then likely to show.
    x_page_pixels(kPage0Base)[i] = static_cast<std::uint8_t>(i * 7 + 3);
    x_page_pixels(kPage1Base)[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
}

std::string PageDifference(const std::uint8_t* fast, const std::uint8_t* literal) {
  // Besides the early return, this guarantees that the search below finds a difference inside the
  // page, as that loop has no bound of its own.
  if (std::memcmp(fast, literal, kPageBytes) == 0) return "";
  int at = 0;
  while (fast[at] == literal[at]) ++at;
  std::ostringstream text;
  // In a page 320 wide, offset 1000 is x 40, y 3. The bytes are widened to int because a stream
  // would print them as characters.
  text << "differs first at x " << at % kPageWidth << ", y " << at / kPageWidth << ": "
       << int{fast[at]} << " instead of " << int{literal[at]};
  return text.str();
}

}  // namespace raster_oracle
