// The engine's per-frame geometry against the literal geometry, field for
// field, over a full turn of the spin (360 frames) for every sample object
// and both worst cases; and the whole frame, literal geometry and literal
// rasteriser, against the engine's whole frame, page for page.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "display/kit.h"
#include "engine_scene.h"
#include "frame/frame.h"
#include "frame_carry.h"
#include "geometry/erase_boxes.h"
#include "geometry/geometry_reference.h"
#include "geometry/light.h"
#include "geometry/visibility.h"
#include "object/object.h"
#include "raster/draw.h"
#include "raster_oracle.h"

namespace {

constexpr int kTurn = 360;  // frames until the spin's angles come round again

constexpr const char* kVertexFields[] = {"Vwx", "Vwy", "Vwz", "Vsx", "Vsy",
                                         "Vsz", "Nwx", "Nwy", "Nwz", "shadedcolor"};
std::array<std::int32_t, 10> VertexFields(const VertexTYPE& v) {
  return {v.Vwx, v.Vwy, v.Vwz, v.Vsx, v.Vsy, v.Vsz, v.Nwx, v.Nwy, v.Nwz, v.shadedcolor};
}

// Everything the geometry of a frame writes.
struct Geometry {
  std::vector<std::array<std::int32_t, 10>> vertices;
  std::vector<std::int16_t> zcenters;
  std::vector<std::int16_t> order;
  std::array<Fixedpoint, 3> light;
  Fixedpoint dot;
  std::array<std::int16_t, 4> box;
};

Geometry RecordGeometry() {
  Geometry g;
  for (int i = 0; i < Object.NumOfVertices; ++i)
    g.vertices.push_back(VertexFields(Object.Vertex[i]));
  for (int k = 0; k < Object.NumOfPolygons; ++k) g.zcenters.push_back(Object.Polygon[k].zcenter);
  g.order.assign(PolygonOrderList, PolygonOrderList + NumOfSortedPolygons);
  g.light = {LightSource.wx, LightSource.wy, LightSource.wz};
  g.dot = DotProduct;
  g.box = {eboxleft1, eboxtop1, eboxright1, eboxbottom1};
  return g;
}

// The first difference, in words; empty when there is none. The two lists
// of visible polygons must hold the same polygons in the same order of
// zcenter; among equal zcenter either order is right (the page comparison
// then says whether it shows).
std::string FirstDifference(const Geometry& engine, const Geometry& literal) {
  std::ostringstream out;
  for (std::size_t i = 0; i < literal.vertices.size(); ++i) {
    for (std::size_t f = 0; f < literal.vertices[i].size(); ++f) {
      if (engine.vertices[i][f] != literal.vertices[i][f]) {
        out << "vertex " << i << " " << kVertexFields[f] << ": " << engine.vertices[i][f]
            << ", literal " << literal.vertices[i][f];
        return out.str();
      }
    }
  }
  for (std::size_t k = 0; k < literal.zcenters.size(); ++k) {
    if (engine.zcenters[k] != literal.zcenters[k]) {
      out << "polygon " << k << " zcenter: " << engine.zcenters[k] << ", literal "
          << literal.zcenters[k];
      return out.str();
    }
  }
  if (engine.light != literal.light) return "the light's turned direction";
  if (engine.dot != literal.dot) return "DotProduct";
  if (engine.box != literal.box) return "erase box 1";
  if (engine.order.size() != literal.order.size()) {
    out << "NumOfSortedPolygons: " << engine.order.size() << ", literal " << literal.order.size();
    return out.str();
  }
  for (std::size_t i = 0; i < literal.order.size(); ++i) {
    if (literal.zcenters[engine.order[i]] != literal.zcenters[literal.order[i]]) {
      out << "PolygonOrderList[" << i << "]: polygon " << engine.order[i] << ", literal "
          << literal.order[i];
      return out.str();
    }
  }
  if (!std::is_permutation(engine.order.begin(), engine.order.end(), literal.order.begin()))
    return "PolygonOrderList lists other polygons";
  return "";
}

// Overwrites every field the geometry writes, so that a stage that leaves
// one alone shows as a difference rather than passing on a value that the
// other side wrote.
void ScribbleOverPerFrameFields() {
  constexpr std::int16_t kShort = 0x5A5A;
  constexpr Fixedpoint kLong = 0x5A5A5A5A;
  for (VertexTYPE& v : Object.Vertex) {
    v.Vwx = v.Vwy = v.Vwz = v.Nwx = v.Nwy = v.Nwz = kLong;
    v.Vsx = v.Vsy = v.Vsz = v.shadedcolor = kShort;
  }
  for (PolygonTYPE& p : Object.Polygon) p.zcenter = kShort;
  for (int i = 0; i < MaxPolygons; ++i)
    PolygonOrderList[i] = static_cast<std::int16_t>(MaxPolygons - 1 - i);
  NumOfSortedPolygons = kShort;
  LightSource.wx = LightSource.wy = LightSource.wz = DotProduct = kLong;
  eboxleft1 = eboxtop1 = eboxright1 = eboxbottom1 = kShort;
}

struct Subject {
  std::string name;  // a sample object's file name without .v10, or a worst case
  int page_every;    // the pages are compared every this many frames
};
void PrintTo(const Subject& s, std::ostream* out) {
  *out << s.name;
}

std::vector<Subject> Subjects() {
  std::vector<Subject> subjects;
  for (const auto& entry : std::filesystem::directory_iterator(LUMITRAX_OBJECTS_DIR))
    if (entry.path().extension() == ".v10") subjects.push_back({entry.path().stem().string(), 1});
  std::sort(subjects.begin(), subjects.end(),
            [](const Subject& a, const Subject& b) { return a.name < b.name; });
  // A worst-case frame takes the literal rasteriser tens of milliseconds (and
  // a good part of a second under the sanitizers): three frames a turn.
  subjects.push_back({"worst", 120});
  subjects.push_back({"seeded_worst", 120});
  return subjects;
}

class GeometryOracleTest : public ::testing::TestWithParam<Subject> {};

TEST_P(GeometryOracleTest, EveryFrameOfATurnEqualsTheLiteralGeometryAndPage) {
  const Subject& subject = GetParam();
  std::string error;
  ASSERT_TRUE(engine_scene::StartScene(subject.name, &error)) << error;
  std::vector<std::uint8_t> before(kPageBytes), literal_page(kPageBytes);
  for (int frame = 1; frame <= kTurn; ++frame) {
    const bool compare_pages = frame % subject.page_every == 0;
    const frame_carry::FrameCarry carry = frame_carry::SaveFrameCarry();
    std::uint8_t* hidden = x_page_pixels(HiddenPageOffs);
    std::memcpy(before.data(), hidden, kPageBytes);

    ScribbleOverPerFrameFields();
    StepSpin();
    reference::PrepareFrame();
    const Geometry literal = RecordGeometry();
    if (compare_pages) {
      raster_oracle::DrawPolygons();
      std::memcpy(literal_page.data(), hidden, kPageBytes);
      std::memcpy(hidden, before.data(), kPageBytes);
    }

    frame_carry::RestoreFrameCarry(carry);
    ScribbleOverPerFrameFields();
    StepSpin();
    PrepareFrame();
    ASSERT_EQ("", FirstDifference(RecordGeometry(), literal)) << "frame " << frame;
    if (compare_pages) {
      DrawPolygons();
      ASSERT_EQ(0, std::memcmp(hidden, literal_page.data(), kPageBytes))
          << "frame " << frame << ": the page differs from the literal one";
    } else {
      // Not drawn: both sides start the next compared frame from the same
      // page, with the history of erase boxes moved on as drawing would.
      ShiftEraseBoxes();
    }
    x_page_flip(0, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Objects, GeometryOracleTest, ::testing::ValuesIn(Subjects()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
