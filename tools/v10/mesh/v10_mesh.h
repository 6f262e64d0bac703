#pragma once
// An object as the tool handles it: whole-number vertices and polygons of
// vertex indices, with the V10 encoding that the engine's reader reads.
#include <array>
#include <cstdint>
#include <vector>

#include "object/object.h"

namespace v10 {

struct V10Polygon {
  std::vector<std::int16_t> corners;
  std::int16_t color = 1;
};

struct V10Mesh {
  std::vector<std::array<std::int16_t, 3>> vertices;
  std::vector<V10Polygon> polygons;
};

// Little-endian 16-bit fields, in the reader's order.
std::vector<std::uint8_t> EncodeV10(const V10Mesh& mesh);

// The loaded part of an object: its vertices' integer parts and polygons.
V10Mesh MeshFromObject(const ObjectTYPE& object);

}  // namespace v10
