/*
 * Puts the engine's global state into a known start so that a scene can be drawn headless and its
 * pages compared. StartScene ties the steps together: it clears the globals, fills Object from
 * code or from a V10 file, and only then starts the scene. The engine works on globals, so one
 * scene replaces the last and two cannot be held side by side. The page hash and the erase-box
 * save and restore serve callers that compare frames.
 */
#include "engine_scene.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "display/kit.h"
#include "frame/frame.h"
#include "geometry/erase_boxes.h"
#include "geometry/light.h"
#include "geometry/visibility.h"
#include "object/v10_reader.h"
#include "raster_oracle.h"

namespace engine_scene {

// Clears Object too, so it has to run before an object is loaded, not after.
void ResetEngine() {
  Object = ObjectTYPE{};
  LightSource = LightSourceTYPE{};
  DotProduct = 0;
  NumOfSortedPolygons = 0;
  for (std::int16_t& entry : PolygonOrderList) entry = 0;
  eboxtop1 = eboxbottom1 = eboxleft1 = eboxright1 = 0;
  eboxtop2 = eboxbottom2 = eboxleft2 = eboxright2 = 0;
  eboxtop3 = eboxbottom3 = eboxleft3 = eboxright3 = 0;
}

// Through C's files, which the WebAssembly oracle's library has too.
bool LoadObjectFile(const std::string& path, std::string* error) {
  // The deleter runs only for a non-null pointer, so a failed open is not closed, and every return
  // below closes the file.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"),
                                                           std::fclose);
  if (in == nullptr) {
    if (error != nullptr) *error = "cannot open " + path;
    return false;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + got);
  // fread gives 0 both at the end of the file and on an error; without this check a partly read
  // file would go to the reader as if whole.
  if (std::ferror(in.get())) {
    if (error != nullptr) *error = "cannot read " + path;
    return false;
  }
  const V10ReadResult result = ReadV10(bytes, Object);
  if (!result.ok && error != nullptr) *error = result.message;
  return result.ok;
}

// On false the globals are already reset and the headless scene has not been started.
bool StartScene(const std::string& name, std::string* error) {
  ResetEngine();
  if (name == "worst") {
    BuildWorstCaseObject(Object);
  } else if (name == "seeded_worst") {
    raster_oracle::BuildSeededWorstCase(Object);
  } else if (!LoadObjectFile(std::string(LUMITRAX_OBJECTS_DIR) + "/" + name + ".v10", error)) {
    return false;
  }
  StartHeadlessScene();
  return true;
}

void BuildWorstCaseObject(ObjectTYPE& object) {
  constexpr int kRings = 15;
  constexpr int kCorners = MaxPolygonVertices;
  constexpr double kRadius = 520.0;
  constexpr double kPi = 3.14159265358979323846;
  object = ObjectTYPE{};
  object.NumOfVertices = kRings * kCorners;
  for (int r = 0; r < kRings; ++r) {
    // Circle planes whose normals spread over a hemisphere (a golden-angle
    // spiral), so the circles cross at many angles.
    const double nz = 1.0 - (r + 0.5) / kRings;
    const double ring = std::sqrt(1.0 - nz * nz);
    const double phi = r * 2.39996322972865332;
    const double n[3] = {ring * std::cos(phi), ring * std::sin(phi), nz};
    // Two unit vectors spanning the circle's plane.
    double u[3] = {-n[1], n[0], 0.0};
    const double ulen = std::hypot(u[0], u[1]);
    if (ulen < 1e-9) {
      u[0] = 1.0, u[1] = 0.0;
    } else {
      u[0] /= ulen, u[1] /= ulen;
    }
    // The cross product n x u, already of unit length because n and u are perpendicular unit
    // vectors.
    const double w[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2],
                         n[0] * u[1] - n[1] * u[0]};
    for (int k = 0; k < kCorners; ++k) {
      const double a = 2.0 * kPi * k / kCorners;
      VertexTYPE& v = object.Vertex[r * kCorners + k];
      const double p[3] = {kRadius * (std::cos(a) * u[0] + std::sin(a) * w[0]),
                           kRadius * (std::cos(a) * u[1] + std::sin(a) * w[1]),
                           kRadius * (std::cos(a) * u[2] + std::sin(a) * w[2])};
      v.Vox = FixedFromInt(static_cast<std::int16_t>(std::lround(p[0])));
      v.Voy = FixedFromInt(static_cast<std::int16_t>(std::lround(p[1])));
      v.Voz = FixedFromInt(static_cast<std::int16_t>(std::lround(p[2])));
    }
  }
  object.NumOfPolygons = MaxPolygons;
  for (int k = 0; k < MaxPolygons; ++k) {
    // Polygon 37 gives ring 7, not reversed, start 1: vertices 141, 142 and so on. Polygon 52
    // gives the same ring and start but reversed: 141, 140, 159. Adding kCorners keeps start - j
    // from going negative before the remainder.
    const int r = k % kRings;
    const bool reversed = (k / kRings) % 2 == 1;
    const int start = k / (2 * kRings);  // each polygon's fan starts elsewhere
    PolygonTYPE& polygon = object.Polygon[k];
    polygon.NumOfVertices = kCorners;
    polygon.color = 1;
    for (int j = 0; j < kCorners; ++j) {
      const int corner = reversed ? (start - j + kCorners) % kCorners : (start + j) % kCorners;
      polygon.Vertex[j] = static_cast<std::int16_t>(r * kCorners + corner);
    }
  }
}

// The xor comes before the multiply, which wraps modulo 2^64; changing either changes every stored
// hash.
std::uint64_t HashPage(const std::uint8_t* page) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (int i = 0; i < kPageBytes; ++i) {
    hash ^= page[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// The order here must match RestoreEraseBoxHistory: box 2 in v[0] to v[3], box 3 in v[4] to v[7].
EraseBoxHistory SaveEraseBoxHistory() {
  return {
      {eboxtop2, eboxbottom2, eboxleft2, eboxright2, eboxtop3, eboxbottom3, eboxleft3, eboxright3}};
}

void RestoreEraseBoxHistory(const EraseBoxHistory& b) {
  eboxtop2 = b.v[0], eboxbottom2 = b.v[1], eboxleft2 = b.v[2], eboxright2 = b.v[3];
  eboxtop3 = b.v[4], eboxbottom3 = b.v[5], eboxleft3 = b.v[6], eboxright3 = b.v[7];
}

}  // namespace engine_scene
