#pragma once
// Double-precision 3D vectors for the tool's mesh work (import, check). The
// engine never sees these: it works on whole-number vertices only.
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

namespace v10 {

struct Vec3 {
  double x = 0, y = 0, z = 0;

  friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
  friend bool operator==(Vec3 a, Vec3 b) = default;
};

inline double Dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(Vec3 a) {
  return std::sqrt(Dot(a, a));
}
inline Vec3 ToVec3(const std::array<std::int16_t, 3>& v) {
  return {double(v[0]), double(v[1]), double(v[2])};
}

// Newell's normal of a polygon: twice its area times its unit normal, with
// the right-hand rule over the corners in order. Sound for non-planar and
// non-convex polygons too.
template <typename CornerToPoint>
Vec3 NewellNormal(std::size_t corner_count, CornerToPoint point) {
  Vec3 n;
  for (std::size_t i = 0; i < corner_count; ++i) {
    const Vec3 a = point(i), b = point((i + 1) % corner_count);
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  return n;
}

}  // namespace v10
