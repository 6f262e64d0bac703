// Fuzz entry point for the V10 reader: any bytes either load an object that
// every stage can work on, or are refused with a message and leave the
// object empty. Small objects that load are also run through one frame, so
// that the sanitizers watch the stages on whatever the reader lets through.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "display/kit.h"
#include "frame/frame.h"
#include "object/object.h"
#include "object/v10_reader.h"

namespace {

// Twice the largest file the object can hold: anything longer only adds
// bytes that are never read.
constexpr std::size_t kMaxInput = 2 * kMaxV10Bytes;
// Frames are drawn only for files up to this size, to keep runs short.
constexpr std::size_t kMaxFramedInput = 512;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return -1;
  Object = ObjectTYPE{};
  const V10ReadResult result = ReadV10(std::span<const std::uint8_t>(data, size), Object);
  if (!result.ok) {
    static const ObjectTYPE kEmpty{};
    Check(std::memcmp(&Object, &kEmpty, sizeof Object) == 0);
    Check(std::strncmp(result.message, "offset ", 7) == 0);
    Check(result.offset <= size);
    return 0;
  }
  Check(Object.NumOfVertices >= 0 && Object.NumOfVertices <= MaxVertices);
  Check(Object.NumOfPolygons >= 0 && Object.NumOfPolygons <= MaxPolygons);
  for (int k = 0; k < Object.NumOfPolygons; ++k) {
    const PolygonTYPE& p = Object.Polygon[k];
    Check(p.NumOfVertices >= 0 && p.NumOfVertices <= MaxPolygonVertices);
    for (int j = 0; j < MaxPolygonVertices; ++j)
      Check(j < p.NumOfVertices ? p.Vertex[j] >= 0 && p.Vertex[j] < Object.NumOfVertices
                                : p.Vertex[j] == 0);
  }
  if (size <= kMaxFramedInput) {
    StartHeadlessScene();
    DrawNextFrame();
    x_page_flip(0, 0);
  }
  return 0;
}
