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
  int i = 0;
  for (; i + kTurnLanes <= n; i += kTurnLanes) {
    ShadedEight shaded;
    TurnAndShadeEightNormals(angles, i, lx, ly, lz, shaded);
    for (int k = 0; k < kTurnLanes; ++k) {
      VertexTYPE& v = Object.Vertex[i + k];
      v.Nwx = shaded.normal.x[k];
      v.Nwy = shaded.normal.y[k];
      v.Nwz = shaded.normal.z[k];
      v.shadedcolor = static_cast<std::int16_t>(shaded.shade[k]);
    }
    DotProduct = shaded.dot[kTurnLanes - 1];
  }
  for (; i < n; ++i) {
    VertexTYPE& v = Object.Vertex[i];
    Fixedpoint nx, ny, nz;
    Turn(angles, v.Nox, v.Noy, v.Noz, nx, ny, nz);
    v.Nwx = FixedNeg(nx);
    v.Nwy = FixedNeg(ny);
    v.Nwz = FixedNeg(nz);
    DotProduct = LightDot(v.Nwx, v.Nwy, v.Nwz, lx, ly, lz);
    v.shadedcolor = ShadeOf(DotProduct);
  }
}
