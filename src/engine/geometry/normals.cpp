#include "geometry/normals.h"

#include <cmath>
#include <cstddef>

#include "geometry/light.h"
#include "geometry/rotation.h"
#include "geometry/turn_lanes.h"
#include "object/object.h"

void CalculateNormals() {
  for (int i = 0; i < Object.NumOfVertices; ++i) {
    VertexTYPE& v = Object.Vertex[i];
    const double xlen = v.Vox / 65536.0;
    const double ylen = v.Voy / 65536.0;
    const double zlen = v.Voz / 65536.0;
    const double length = std::sqrt(xlen * xlen + ylen * ylen + zlen * zlen);
    if (length == 0.0) {
      v.Nox = v.Noy = v.Noz = 0;
      continue;
    }
    // Each quotient lies in -1..1, so the truncating conversion is in range.
    v.Nox = static_cast<Fixedpoint>(xlen / length * 65536.0);
    v.Noy = static_cast<Fixedpoint>(ylen / length * 65536.0);
    v.Noz = static_cast<Fixedpoint>(zlen / length * 65536.0);
  }
}

void RotateNormals() {
  const TurnAngles angles = FetchTurnAngles(Object.Ax, Object.Ay, Object.Az);
  const int n = Object.NumOfVertices;
  // Negated like the light, so the two signs cancel in the dot product.
  int i = 0;
  for (; i + kTurnLanes <= n; i += kTurnLanes) {
    TurnedEight turned;
    TurnEightVertices(angles, i, offsetof(VertexTYPE, Nox), turned);
    for (int k = 0; k < kTurnLanes; ++k) {
      VertexTYPE& v = Object.Vertex[i + k];
      v.Nwx = FixedNeg(turned.x[k]);
      v.Nwy = FixedNeg(turned.y[k]);
      v.Nwz = FixedNeg(turned.z[k]);
    }
  }
  for (; i < n; ++i) {
    VertexTYPE& v = Object.Vertex[i];
    Fixedpoint nx, ny, nz;
    Turn(angles, v.Nox, v.Noy, v.Noz, nx, ny, nz);
    v.Nwx = FixedNeg(nx);
    v.Nwy = FixedNeg(ny);
    v.Nwz = FixedNeg(nz);
  }
}

void RotateNormalsAndShade() {
  const TurnAngles angles = FetchTurnAngles(Object.Ax, Object.Ay, Object.Az);
  const Fixedpoint lx = LightSource.wx, ly = LightSource.wy, lz = LightSource.wz;
  const int n = Object.NumOfVertices;
  // Eight at a time from the lanes, the few after the last group one by one.
  const auto store = [](const ShadedEight& shaded, int k, VertexTYPE& v) {
    v.Nwx = shaded.normal.x[k];
    v.Nwy = shaded.normal.y[k];
    v.Nwz = shaded.normal.z[k];
    v.shadedcolor = static_cast<std::int16_t>(shaded.shade[k]);
  };
  ShadedEight shaded;
  int i = 0;
  for (; i + kTurnLanes <= n; i += kTurnLanes) {
    TurnAndShadeEightNormals(angles, i, lx, ly, lz, shaded);
    for (int k = 0; k < kTurnLanes; ++k) store(shaded, k, Object.Vertex[i + k]);
  }
  for (; i < n; ++i) {
    const int k = i % kTurnLanes;
    ShadeNormalIntoLane(angles, i, lx, ly, lz, k, shaded);
    store(shaded, k, Object.Vertex[i]);
  }
  // What CalculateColor leaves there: the last vertex's dot product.
  if (n > 0) DotProduct = shaded.dot[(n - 1) % kTurnLanes];
}
