#pragma once
// The one object and the one light, global records of fixed size that every
// stage reads and writes directly. Both start all zero.
//
// Field prefixes name the coordinate space: Vo* object space (whole numbers
// as loaded), Vw* turned, Vs* screen (column, line, integer depth), No* and
// Nw* the unit normal before and after turning.
#include <cstdint>

#include "math/fixed.h"

inline constexpr int MaxVertices = 300;
inline constexpr int MaxPolygons = 300;
inline constexpr int MaxPolygonVertices = 20;

struct VertexTYPE {
  Fixedpoint Vox, Voy, Voz;
  Fixedpoint Vwx, Vwy, Vwz;
  std::int16_t Vsx, Vsy, Vsz;
  Fixedpoint Nox, Noy, Noz;
  Fixedpoint Nwx, Nwy, Nwz;
  std::int16_t shadedcolor;  // palette index of this frame's shade
};

struct PolygonTYPE {
  std::int16_t NumOfVertices;               // 0..MaxPolygonVertices; drawn from 3
  std::int16_t Vertex[MaxPolygonVertices];  // indices into Object.Vertex; unused entries 0
  std::int16_t zcenter;                     // depth key of this frame
  std::int16_t color;                       // as the file gives it; nothing reads it
  std::int16_t shadedcolor;                 // never written or read: stays 0
};

struct ObjectTYPE {
  Fixedpoint Ox, Oy, Oz;    // position of the centre, added after turning
  std::int16_t Ax, Ay, Az;  // half-degree angles 0..719
  std::int16_t NumOfVertices;
  VertexTYPE Vertex[MaxVertices];
  std::int16_t NumOfPolygons;
  PolygonTYPE Polygon[MaxPolygons];
};

struct LightSourceTYPE {
  Fixedpoint x, y, z;       // fixed unit direction
  Fixedpoint wx, wy, wz;    // this frame's direction, turned and negated
  std::int16_t ax, ay, az;  // the light's own angles 0..719
};

extern ObjectTYPE Object;
extern LightSourceTYPE LightSource;
