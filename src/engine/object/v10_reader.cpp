/*
 * Parses a polygon object from a byte span of 16-bit fields: a vertex count and coordinates, then
 * a polygon count and, for each polygon, its corner count, vertex indices and colour. ReadV10
 * pulls the fields in that order through one FieldReader, whose offset also locates errors. Counts
 * and indices are checked before they are used to fill the fixed arrays. A failure goes through
 * Refuse, which empties the object, so callers never see a half-read one.
 */
#include "object/v10_reader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

class FieldReader {
 public:
  explicit FieldReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t offset() const { return offset_; }

  // Reads one field; false when the file ends before it.
  bool Next(std::int16_t& value) {
    // offset_ never passes the size, so the subtraction cannot wrap. A lone last byte counts as
    // the end and is not consumed.
    if (bytes_.size() - offset_ < 2) return false;
    // Low byte first: bytes FE FF give 0xFFFE, which is -2.
    value = static_cast<std::int16_t>(bytes_[offset_] | (bytes_[offset_ + 1] << 8));
    offset_ += 2;
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

V10ReadResult Refuse(ObjectTYPE& object, std::size_t offset, const char* format, ...) {
  object = ObjectTYPE{};
  V10ReadResult result;
  result.offset = offset;
  // The prefix is far shorter than the message buffer.
  const auto used = static_cast<std::size_t>(
      std::snprintf(result.message, sizeof result.message, "offset %zu: ", offset));
  std::va_list args;
  va_start(args, format);
  // Writes over the prefix's terminator and cuts a long message to the space left.
  std::vsnprintf(result.message + used, sizeof result.message - used, format, args);
  va_end(args);
  return result;
}

}  // namespace

V10ReadResult ReadV10(std::span<const std::uint8_t> bytes, ObjectTYPE& object) {
  object = ObjectTYPE{};
  FieldReader in(bytes);
  std::int16_t count = 0;

  if (!in.Next(count)) return Refuse(object, in.offset(), "the file ends before the vertex count");
  if (count > MaxVertices)
    return Refuse(object, 0, "%d vertices, more than the %d an object can hold", count,
                  MaxVertices);
  // A negative count reads as none, so the polygon count follows at once.
  const std::int16_t vertices = count < 0 ? 0 : count;
  static constexpr const char* kAxis[] = {"x", "y", "z"};
  for (int i = 0; i < vertices; ++i) {
    Fixedpoint* coordinates[] = {&object.Vertex[i].Vox, &object.Vertex[i].Voy,
                                 &object.Vertex[i].Voz};
    for (int axis = 0; axis < 3; ++axis) {
      std::int16_t c = 0;
      if (!in.Next(c))
        return Refuse(object, in.offset(), "the file ends before the %s of vertex %d", kAxis[axis],
                      i);
      *coordinates[axis] = FixedFromInt(c);
    }
  }
  object.NumOfVertices = vertices;

  // Taken before the read, since Next moves past the field and errors should point at its start.
  const std::size_t polygon_count_offset = in.offset();
  if (!in.Next(count))
    return Refuse(object, polygon_count_offset, "the file ends before the polygon count");
  if (count > MaxPolygons)
    return Refuse(object, polygon_count_offset, "%d polygons, more than the %d an object can hold",
                  count, MaxPolygons);
  const std::int16_t polygons = count < 0 ? 0 : count;
  if (polygons > 0 && vertices == 0)
    return Refuse(object, polygon_count_offset, "%d polygon%s but no vertices", polygons,
                  polygons == 1 ? "" : "s");

  for (int k = 0; k < polygons; ++k) {
    PolygonTYPE& polygon = object.Polygon[k];
    const std::size_t corners_offset = in.offset();
    if (!in.Next(count))
      return Refuse(object, corners_offset, "the file ends before the corner count of polygon %d",
                    k);
    if (count > MaxPolygonVertices)
      return Refuse(object, corners_offset, "polygon %d has %d corners, more than the %d allowed",
                    k, count, MaxPolygonVertices);
    const std::int16_t corners = count < 0 ? 0 : count;
    for (int j = 0; j < corners; ++j) {
      const std::size_t index_offset = in.offset();
      std::int16_t index = 0;
      if (!in.Next(index))
        return Refuse(object, index_offset, "the file ends before corner %d of polygon %d", j, k);
      // Later stages index Object.Vertex with these values unchecked, so this keeps them in
      // bounds.
      if (index < 0 || index >= vertices)
        return Refuse(object, index_offset,
                      "corner %d of polygon %d names vertex %d, but the vertices are 0 to %d", j, k,
                      index, vertices - 1);
      polygon.Vertex[j] = index;
    }
    // Entries past the corners keep the 0 from the initial clearing. Culling reads three corners
    // whatever the count, and vertex 0 exists because polygons without vertices were refused.
    polygon.NumOfVertices = corners;
    if (!in.Next(polygon.color))
      return Refuse(object, in.offset(), "the file ends before the colour of polygon %d", k);
  }
  object.NumOfPolygons = polygons;

  V10ReadResult result;
  result.ok = true;
  // Bytes after the last polygon are ignored; the offset tells where reading stopped.
  result.offset = in.offset();
  return result;
}
