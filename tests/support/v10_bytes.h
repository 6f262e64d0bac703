#pragma once
// V10 files written byte by byte, for tests: every field is a signed 16-bit
// word, low byte first. A file is the vertex count, x y z of each vertex,
// the polygon count, then each polygon's corner count, its corners' vertex
// numbers and its colour.
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

// The values as words; each is cut to its low 16 bits.
inline Bytes Words(std::initializer_list<int> values) {
  Bytes bytes;
  for (int v : values) {
    bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  return bytes;
}

// The pieces one after another.
template <typename... Pieces>
Bytes Concat(const Bytes& first, const Pieces&... rest) {
  Bytes bytes = first;
  (bytes.insert(bytes.end(), rest.begin(), rest.end()), ...);
  return bytes;
}

// Three vertices of a triangle: the start of many small files.
inline Bytes TriangleVertices() {
  return Words({3, -100, -100, 0, 100, -100, 0, 0, 100, 0});
}

// The smallest whole object: that triangle, one polygon of colour 7, in 32
// bytes.
inline Bytes TriangleFile() {
  return Concat(TriangleVertices(), Words({1, 3, 0, 1, 2, 7}));
}

}  // namespace test_support
