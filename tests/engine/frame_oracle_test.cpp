// Whole frames: the engine's frame drawing against the same frame drawn by
// the literal rasteriser, page for page, for every sample object and the
// worst-case object, over a full turn of the light.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "display/kit.h"
#include "engine_scene.h"
#include "frame/frame.h"
#include "geometry/erase_boxes.h"
#include "geometry/light.h"
#include "geometry/normals.h"
#include "geometry/transform.h"
#include "geometry/visibility.h"
#include "math/fixed.h"
#include "object/object.h"
#include "raster/draw.h"
#include "raster/grid_spans.h"
#include "raster_oracle.h"

namespace {

// The driver's spin and stages up to the sort, without drawing.
void PrepareNextFrame() {
  StepSpin();
  PrepareFrame();
}

class FrameOracleTest : public ::testing::TestWithParam<const char*> {};

// The frame prepared drawn twice into the hidden page from the same start:
// once by the literal rasteriser, once by the engine. Whether the engine's
// page is the literal one; the engine's is left in the hidden page.
bool DrawsTheLiteralRasterisersFrame() {
  std::vector<std::uint8_t> before(kPageBytes), literal(kPageBytes);
  std::uint8_t* hidden = x_page_pixels(HiddenPageOffs);
  std::memcpy(before.data(), hidden, kPageBytes);
  const engine_scene::EraseBoxHistory history = engine_scene::SaveEraseBoxHistory();
  raster_oracle::DrawPolygons();
  std::memcpy(literal.data(), hidden, kPageBytes);
  std::memcpy(hidden, before.data(), kPageBytes);
  engine_scene::RestoreEraseBoxHistory(history);
  DrawPolygons();
  return std::memcmp(hidden, literal.data(), kPageBytes) == 0;
}

void ExpectEveryFrameToEqualTheLiteralRasterisersFrame(const std::string& name) {
  std::string error;
  ASSERT_TRUE(engine_scene::StartScene(name, &error)) << error;
  const int frames = name == "worst" ? 12 : 90;
  for (int frame = 1; frame <= frames; ++frame) {
    PrepareNextFrame();
    ASSERT_TRUE(DrawsTheLiteralRasterisersFrame())
        << name << ": frame " << frame << " differs from the literal rasteriser's";
    x_page_flip(0, 0);
  }
}

TEST_P(FrameOracleTest, EveryFrameEqualsTheLiteralRasterisersFrame) {
  ExpectEveryFrameToEqualTheLiteralRasterisersFrame(GetParam());
}

// The fill a processor without AVX2 takes for the triangles on the page.
TEST_P(FrameOracleTest, WithoutTheGridLanesEveryFrameEqualsTheLiteralRasterisersFrame) {
  const bool before = AllowGridLanes(false);
  ExpectEveryFrameToEqualTheLiteralRasterisersFrame(GetParam());
  AllowGridLanes(before);
}

// The grid lanes' stores that merge their 16 bytes with those beyond.
TEST_P(FrameOracleTest, WithoutTheMaskedStoresEveryFrameEqualsTheLiteralRasterisersFrame) {
  const bool before = AllowMaskedGridStores(false);
  ExpectEveryFrameToEqualTheLiteralRasterisersFrame(GetParam());
  AllowMaskedGridStores(before);
}

INSTANTIATE_TEST_SUITE_P(Objects, FrameOracleTest,
                         ::testing::Values("cube", "sphere", "torus", "cylinder", "worst"),
                         [](const auto& info) { return std::string(info.param); });

// The torus moved across an edge or a corner of the page: in each frame,
// drawn in the painter's order, fans wholly on the page (which the frame
// loop of the grid fill walks and fills) come between fans that reach
// beyond it (which it hands to GTriangleWhole), and paint over each other.
struct PageEdge {
  const char* name;
  std::int16_t x, y;  // the object's place, in whole units
};

void PrintTo(const PageEdge& edge, std::ostream* os) {
  *os << edge.name;
}

const PageEdge kPageEdges[] = {
    {"left", 500, 0},    {"right", -400, 0},   {"top", 0, 350},
    {"bottom", 0, -450}, {"corner", 450, 350},
};

class PageEdgeTest : public ::testing::TestWithParam<PageEdge> {
 protected:
  // Every frame of a part of the spin against the literal rasteriser's.
  void ExpectEveryFrameToEqualTheLiteralRasterisersFrame() {
    const PageEdge& edge = GetParam();
    ASSERT_TRUE(engine_scene::StartScene("torus"));
    Object.Ox = FixedFromInt(edge.x);
    Object.Oy = FixedFromInt(edge.y);
    int frames_across = 0;
    for (int frame = 1; frame <= 45; ++frame) {
      PrepareNextFrame();
      ASSERT_EQ(ChoosePaintOrder(), PaintOrder::kBackToFront) << "frame " << frame;
      int on = 0, off = 0;
      for (int i = 0; i < Object.NumOfVertices; ++i) {
        const VertexTYPE& v = Object.Vertex[i];
        const bool on_page =
            v.Vsx >= 0 && v.Vsx <= kPageWidth && v.Vsy >= 0 && v.Vsy <= kPageHeight;
        ++(on_page ? on : off);
      }
      if (on > 0 && off > 0) ++frames_across;
      ASSERT_TRUE(DrawsTheLiteralRasterisersFrame())
          << edge.name << ": frame " << frame << " differs from the literal rasteriser's";
      x_page_flip(0, 0);
    }
    EXPECT_GT(frames_across, 40) << "the torus should lie across the page's edge";
  }
};

TEST_P(PageEdgeTest, EveryFrameEqualsTheLiteralRasterisersFrame) {
  ExpectEveryFrameToEqualTheLiteralRasterisersFrame();
}

TEST_P(PageEdgeTest, WithoutTheMaskedStoresEveryFrameEqualsTheLiteralRasterisersFrame) {
  const bool before = AllowMaskedGridStores(false);
  ExpectEveryFrameToEqualTheLiteralRasterisersFrame();
  AllowMaskedGridStores(before);
}

INSTANTIATE_TEST_SUITE_P(Torus, PageEdgeTest, ::testing::ValuesIn(kPageEdges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WorstCaseObjectTest, WritesAboutFiveMillionPixelsAFrame) {
  ASSERT_TRUE(engine_scene::StartScene("worst"));
  PrepareNextFrame();
  raster_oracle::ResetPixelWrites();
  raster_oracle::DrawPolygons();
  EXPECT_GT(raster_oracle::PixelWrites(), 4'000'000);
  EXPECT_LT(raster_oracle::PixelWrites(), 6'000'000);
}

}  // namespace
