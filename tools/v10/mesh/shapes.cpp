/*
 * Builds seven closed solids as meshes, chosen by name. Each shape function works out its corners
 * in doubles, hands them to a builder that stores them rounded and returns their indices, then
 * lists its faces by those indices. The builder settles which way a face runs from a point known
 * to lie behind it, so a shape function need only list corners in order round the face, in either
 * direction. Vertices must be added before the faces that use them.
 */
#include "mesh/shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace v10 {

namespace {

struct Point {
  double x, y, z;
};

// Keeps each vertex twice under one index: rounded in mesh_, exact in points_. Both lists must
// grow together, so Add pushes to both. It does not look for equal points: a corner shared by
// several faces is added once and its index reused, or the surface would come apart there.
class Builder {
 public:
  std::int16_t Add(Point p) {
    mesh_.vertices.push_back({Round(p.x), Round(p.y), Round(p.z)});
    points_.push_back(p);
    return static_cast<std::int16_t>(mesh_.vertices.size() - 1);
  }

  // Adds a polygon, reversed if its normal points toward `inside`, a point
  // that the face must turn away from.
  void Face(std::vector<std::int16_t> corners, Point inside) {
    Point normal{0, 0, 0}, centre{0, 0, 0};
    for (std::size_t i = 0; i < corners.size(); ++i) {  // Newell's normal
      const Point& a = points_[corners[i]];
      const Point& b = points_[corners[(i + 1) % corners.size()]];
      normal.x += (a.y - b.y) * (a.z + b.z);
      normal.y += (a.z - b.z) * (a.x + b.x);
      normal.z += (a.x - b.x) * (a.y + b.y);
      centre.x += a.x / corners.size();
      centre.y += a.y / corners.size();
      centre.z += a.z / corners.size();
    }
    // Positive when the normal points from `inside` toward the face's centre. The cube's -z face
    // is listed counter-clockwise as seen from +z, so its normal is along +z while its centre is
    // at z = -170: the product is negative and the corners are reversed. Exact points are used, so
    // rounding cannot sway the sign.
    const double outward = normal.x * (centre.x - inside.x) + normal.y * (centre.y - inside.y) +
                           normal.z * (centre.z - inside.z);
    if (outward < 0) std::reverse(corners.begin(), corners.end());
    mesh_.polygons.push_back({std::move(corners), 1});
  }

  // Moves the mesh out, so this must be the last call on a builder.
  V10Mesh Take() { return std::move(mesh_); }

 private:
  static std::int16_t Round(double v) { return static_cast<std::int16_t>(std::lround(v)); }
  V10Mesh mesh_;
  std::vector<Point> points_;
};

constexpr Point kCentre{0, 0, 0};
constexpr double kTau = 2 * std::numbers::pi;

V10Mesh Cube() {
  Builder b;
  constexpr double h = 170;
  std::int16_t v[8];
  // Bits 0, 1 and 2 of i pick the sign of x, y and z: i = 5 gives (170, -170, 170). A corner lies
  // 170 times the root of 3, about 294.4 units, from the middle.
  for (int i = 0; i < 8; ++i) v[i] = b.Add({i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
  // The order 0, 1, 3, 2 goes round the square; 0, 1, 2, 3 would cross over itself.
  b.Face({v[0], v[1], v[3], v[2]}, kCentre);  // -z
  b.Face({v[4], v[5], v[7], v[6]}, kCentre);  // +z
  b.Face({v[0], v[1], v[5], v[4]}, kCentre);  // -y
  b.Face({v[2], v[3], v[7], v[6]}, kCentre);  // +y
  b.Face({v[0], v[2], v[6], v[4]}, kCentre);  // -x
  b.Face({v[1], v[3], v[7], v[5]}, kCentre);  // +x
  return b.Take();
}

V10Mesh Sphere() {
  Builder b;
  constexpr double r = 290;
  constexpr int kRings = 10, kSegments = 16;
  const std::int16_t top = b.Add({0, 0, r});
  // The poles are single vertices, so ten steps from pole to pole leave nine rings; ring[0] lies
  // 18 degrees from the top.
  std::vector<std::vector<std::int16_t>> ring(kRings - 1);
  for (int i = 1; i < kRings; ++i) {
    const double polar = std::numbers::pi * i / kRings;
    for (int s = 0; s < kSegments; ++s) {
      const double around = kTau * s / kSegments;
      ring[i - 1].push_back(b.Add({r * std::sin(polar) * std::cos(around),
                                   r * std::sin(polar) * std::sin(around), r * std::cos(polar)}));
    }
  }
  const std::int16_t bottom = b.Add({0, 0, -r});
  for (int s = 0; s < kSegments; ++s) {
    const int t = (s + 1) % kSegments;
    b.Face({top, ring[0][s], ring[0][t]}, kCentre);
    // Nine rings have eight bands of quads between them, so i runs from 0 to 7; the triangles at
    // the poles close the ends.
    for (int i = 0; i + 1 < kRings - 1; ++i)
      b.Face({ring[i][s], ring[i + 1][s], ring[i + 1][t], ring[i][t]}, kCentre);
    b.Face({bottom, ring[kRings - 2][t], ring[kRings - 2][s]}, kCentre);
  }
  return b.Take();
}

V10Mesh Torus() {
  Builder b;
  constexpr double kMajor = 205, kMinor = 90;
  constexpr int kAround = 16, kTube = 8;
  std::int16_t v[kAround][kTube];
  for (int a = 0; a < kAround; ++a)
    for (int t = 0; t < kTube; ++t) {
      const double u = kTau * a / kAround, w = kTau * t / kTube;
      const double radial = kMajor + kMinor * std::cos(w);
      v[a][t] = b.Add({radial * std::cos(u), radial * std::sin(u), kMinor * std::sin(w)});
    }
  for (int a = 0; a < kAround; ++a) {
    // Each face turns away from the core circle of the tube, not the centre.
    const double u = kTau * (a + 0.5) / kAround;
    // Taken half a step on, at the middle of the faces between a and a2. Faces round the hole look
    // toward the origin, so testing them against kCentre would turn them the wrong way.
    const Point core{kMajor * std::cos(u), kMajor * std::sin(u), 0};
    const int a2 = (a + 1) % kAround;
    for (int t = 0; t < kTube; ++t) {
      const int t2 = (t + 1) % kTube;
      b.Face({v[a][t], v[a2][t], v[a2][t2], v[a][t2]}, core);
    }
  }
  return b.Take();
}

V10Mesh Cylinder() {
  Builder b;
  constexpr double r = 200, h = 210;
  constexpr int kSides = 16;
  std::vector<std::int16_t> low, high;
  for (int s = 0; s < kSides; ++s) {
    const double u = kTau * s / kSides;
    low.push_back(b.Add({r * std::cos(u), r * std::sin(u), -h}));
    high.push_back(b.Add({r * std::cos(u), r * std::sin(u), h}));
  }
  for (int s = 0; s < kSides; ++s) {
    const int t = (s + 1) % kSides;
    b.Face({low[s], low[t], high[t], high[s]}, kCentre);
  }
  // Both rings run counter-clockwise as seen from above, which suits the high cap; Face reverses
  // its own copy of the low one.
  b.Face(low, kCentre);
  b.Face(high, kCentre);
  return b.Take();
}

// A (2, 3) torus knot: a tube around the curve that winds twice around the
// z axis while it passes three times through the middle.
V10Mesh Knot() {
  Builder b;
  constexpr double kScale = 85, kTube = 34;
  constexpr int kAlong = 48, kSides = 6;
  auto curve = [](double u) {
    const double r = 2 + std::cos(3 * u);
    return Point{kScale * r * std::cos(2 * u), kScale * r * std::sin(2 * u),
                 -kScale * std::sin(3 * u)};
  };
  std::int16_t v[kAlong][kSides];
  for (int a = 0; a < kAlong; ++a) {
    const double u = kTau * a / kAlong;
    // The direction of the curve comes from two points just either side of u; their distance does
    // not matter, since the difference is scaled to length one.
    const Point p = curve(u), ahead = curve(u + 1e-4), behind = curve(u - 1e-4);
    Point t{ahead.x - behind.x, ahead.y - behind.y, ahead.z - behind.z};
    const double tl = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
    t = {t.x / tl, t.y / tl, t.z / tl};
    // The first side looks away from the core circle of the torus the knot
    // lies on, so the tube's frame never flips.
    Point n{p.x - 2 * kScale * std::cos(2 * u), p.y - 2 * kScale * std::sin(2 * u), p.z};
    // Takes out the part of n along the curve, so that the ring stands square to it. The curve
    // lies on the torus and n is normal to that torus, so this part is close to zero and n keeps a
    // length near 85.
    const double along = n.x * t.x + n.y * t.y + n.z * t.z;
    n = {n.x - along * t.x, n.y - along * t.y, n.z - along * t.z};
    const double nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = {n.x / nl, n.y / nl, n.z / nl};
    // With t and n at right angles and of unit length, their cross product is a unit vector too,
    // and the six sides lie on a true circle of radius kTube.
    const Point m{t.y * n.z - t.z * n.y, t.z * n.x - t.x * n.z, t.x * n.y - t.y * n.x};
    for (int s = 0; s < kSides; ++s) {
      const double w = kTau * s / kSides, c = kTube * std::cos(w), d = kTube * std::sin(w);
      v[a][s] = b.Add({p.x + c * n.x + d * m.x, p.y + c * n.y + d * m.y, p.z + c * n.z + d * m.z});
    }
  }
  for (int a = 0; a < kAlong; ++a) {
    // The frame depends on u alone and repeats after a full turn, so side s of the last ring meets
    // side s of the first without a twist.
    const int a2 = (a + 1) % kAlong;
    const Point core = curve(kTau * (a + 0.5) / kAlong);
    for (int s = 0; s < kSides; ++s) {
      const int s2 = (s + 1) % kSides;
      b.Face({v[a][s], v[a2][s], v[a2][s2], v[a][s2]}, core);
    }
  }
  return b.Take();
}

// A five-pointed star with a ridge: ten points around, two tips above and
// below the middle.
V10Mesh Star() {
  Builder b;
  constexpr double kOuter = 290, kInner = 115, kDepth = 80;
  constexpr int kPoints = 5;
  std::int16_t rim[2 * kPoints];
  for (int i = 0; i < 2 * kPoints; ++i) {
    // The quarter turn puts the first tip on +y: i = 0 gives (0, 290, 0).
    const double u = kTau * i / (2 * kPoints) + std::numbers::pi / 2;
    const double r = i % 2 == 0 ? kOuter : kInner;
    rim[i] = b.Add({r * std::cos(u), r * std::sin(u), 0});
  }
  const std::int16_t top = b.Add({0, 0, kDepth}), bottom = b.Add({0, 0, -kDepth});
  for (int i = 0; i < 2 * kPoints; ++i) {
    const int j = (i + 1) % (2 * kPoints);
    b.Face({top, rim[i], rim[j]}, kCentre);
    b.Face({bottom, rim[j], rim[i]}, kCentre);
  }
  return b.Take();
}

// A round brilliant: an octagonal table, a crown of 24 facets, a girdle of
// 16 and a pavilion of 16 that meet in the culet.
V10Mesh Gem() {
  Builder b;
  constexpr double kTable = 135, kGirdle = 285, kTop = 100, kBand = 12, kCulet = -200;
  std::vector<std::int16_t> table;
  std::int16_t upper[16], lower[16];
  for (int i = 0; i < 8; ++i) {
    const double u = kTau * i / 8;
    table.push_back(b.Add({kTable * std::cos(u), kTable * std::sin(u), kTop}));
  }
  for (int j = 0; j < 16; ++j) {
    const double u = kTau * j / 16;
    upper[j] = b.Add({kGirdle * std::cos(u), kGirdle * std::sin(u), kBand});
    lower[j] = b.Add({kGirdle * std::cos(u), kGirdle * std::sin(u), -kBand});
  }
  const std::int16_t culet = b.Add({0, 0, kCulet});
  b.Face(table, kCentre);
  for (int i = 0; i < 8; ++i) {
    // Table corner i stands at the same angle as girdle corner 2i, and the odd girdle corners fall
    // between. The last turn wraps: i = 7 gives i2 = 0, g = 14, g1 = 15, g2 = 0.
    const int i2 = (i + 1) % 8, g = 2 * i, g1 = 2 * i + 1, g2 = (2 * i + 2) % 16;
    b.Face({table[i], upper[g], upper[g1]}, kCentre);
    b.Face({table[i], upper[g1], table[i2]}, kCentre);
    b.Face({table[i2], upper[g1], upper[g2]}, kCentre);
  }
  for (int j = 0; j < 16; ++j) {
    const int j2 = (j + 1) % 16;
    b.Face({upper[j], lower[j], lower[j2], upper[j2]}, kCentre);
    b.Face({culet, lower[j2], lower[j]}, kCentre);
  }
  return b.Take();
}

// MakeShape compares against its own literals, so a new shape needs an entry in both places.
constexpr std::string_view kNames[] = {"cube", "sphere", "torus", "cylinder",
                                       "knot", "star",   "gem"};

}  // namespace

std::span<const std::string_view> ShapeNames() {
  return kNames;
}

// Names must match exactly, case included; any other gives nullopt. The mesh is built afresh on
// each call.
std::optional<V10Mesh> MakeShape(std::string_view name) {
  if (name == "cube") return Cube();
  if (name == "sphere") return Sphere();
  if (name == "torus") return Torus();
  if (name == "cylinder") return Cylinder();
  if (name == "knot") return Knot();
  if (name == "star") return Star();
  if (name == "gem") return Gem();
  return std::nullopt;
}

}  // namespace v10
