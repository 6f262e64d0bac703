#pragma once
// The V10 object file: 16-bit signed little-endian fields, no header.
//
//   offset      field
//   0           V, the number of vertices
//   2 + 6i      x, y, z of vertex i (whole object units), i < V
//   2 + 6V      P, the number of polygons
//   4 + 6V      P polygon records: n, n corner indices, colour
//
// A count of 0 or below means that no entries follow. Bytes after the last
// polygon record are ignored.
//
// ReadV10 fills an ObjectTYPE from the bytes of a file. It refuses, and
// leaves the object all zero, a file that ends before its last field, more
// than 300 vertices, 300 polygons or 20 corners, a corner index that names no
// loaded vertex, and polygons in a file without vertices. The result then
// names the problem and the byte offset where it lies.
#include <cstddef>
#include <cstdint>
#include <span>

#include "object/object.h"

// The largest file that the object can hold; anything beyond is never read.
inline constexpr std::size_t kMaxV10Bytes =
    2 + 6 * MaxVertices + 2 + MaxPolygons * (2 + 2 * MaxPolygonVertices + 2);

struct V10ReadResult {
  bool ok = false;
  std::size_t offset = 0;  // byte offset of the field at fault
  char message[160] = {};  // "offset N: ...", empty on success
};

[[nodiscard]] V10ReadResult ReadV10(std::span<const std::uint8_t> bytes, ObjectTYPE& object);
