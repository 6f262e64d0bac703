/*
 * Turns a mesh into its stream of 16-bit fields, and a loaded object back into a mesh.
 */
#include "mesh/v10_mesh.h"

namespace v10 {

namespace {

// Negative values go out in two's complement, low byte first: -2 becomes FE FF. Only the low 16
// bits of a larger value are kept.
void Put16(std::vector<std::uint8_t>& out, int value) {
  const auto bits = static_cast<std::uint16_t>(value);
  out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
  out.push_back(static_cast<std::uint8_t>(bits >> 8));
}

}  // namespace

// Each list follows its own count. Eight vertices and six four-cornered polygons take 2 + 48 + 2 +
// 72 = 124 bytes.
std::vector<std::uint8_t> EncodeV10(const V10Mesh& mesh) {
  std::vector<std::uint8_t> out;
  Put16(out, static_cast<int>(mesh.vertices.size()));
  for (const auto& v : mesh.vertices)
    for (std::int16_t c : v) Put16(out, c);
  Put16(out, static_cast<int>(mesh.polygons.size()));
  for (const V10Polygon& p : mesh.polygons) {
    Put16(out, static_cast<int>(p.corners.size()));
    for (std::int16_t index : p.corners) Put16(out, index);
    Put16(out, p.color);
  }
  return out;
}

V10Mesh MeshFromObject(const ObjectTYPE& object) {
  V10Mesh mesh;
  for (int i = 0; i < object.NumOfVertices; ++i) {
    const VertexTYPE& v = object.Vertex[i];
    mesh.vertices.push_back({FixedIntPart(v.Vox), FixedIntPart(v.Voy), FixedIntPart(v.Voz)});
  }
  for (int k = 0; k < object.NumOfPolygons; ++k) {
    const PolygonTYPE& p = object.Polygon[k];
    V10Polygon polygon;
    // A negative count would put the end before the start, so it is taken as no corners.
    polygon.corners.assign(p.Vertex, p.Vertex + (p.NumOfVertices > 0 ? p.NumOfVertices : 0));
    polygon.color = p.color;
    mesh.polygons.push_back(std::move(polygon));
  }
  return mesh;
}

}  // namespace v10
