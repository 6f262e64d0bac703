// Whole frames drawn in each paint order, back to front and front to back,
// against the literal rasteriser's frame: the same page either way, on the
// sample objects and the seeded worst case, over many frames of the spin.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/kit.h"
#include "engine_scene.h"
#include "frame/frame.h"
#include "geometry/erase_boxes.h"
#include "object/object.h"
#include "raster/draw.h"
#include "raster_oracle.h"

namespace {

struct Subject {
  const char* name;
  int frames;
  PaintOrder chosen;  // the order DrawPolygons takes for this object
};

void PrintTo(const Subject& s, std::ostream* os) {
  *os << s.name;
}

const Subject kSubjects[] = {
    {"cube", 60, PaintOrder::kBackToFront},        {"sphere", 60, PaintOrder::kBackToFront},
    {"torus", 60, PaintOrder::kBackToFront},       {"cylinder", 60, PaintOrder::kBackToFront},
    {"seeded_worst", 8, PaintOrder::kFrontToBack},
};

class PaintOrderTest : public ::testing::TestWithParam<Subject> {};

TEST_P(PaintOrderTest, BothOrdersDrawTheLiteralRasterisersPage) {
  const Subject& subject = GetParam();
  std::string error;
  ASSERT_TRUE(engine_scene::StartScene(subject.name, &error)) << error;
  std::vector<std::uint8_t> before(kPageBytes), literal(kPageBytes);
  for (int frame = 1; frame <= subject.frames; ++frame) {
    StepSpin();
    PrepareFrame();
    EXPECT_EQ(ChoosePaintOrder(), subject.chosen) << "frame " << frame;
    std::uint8_t* hidden = x_page_pixels(HiddenPageOffs);
    std::memcpy(before.data(), hidden, kPageBytes);
    const engine_scene::EraseBoxHistory history = engine_scene::SaveEraseBoxHistory();
    raster_oracle::DrawPolygons();
    std::memcpy(literal.data(), hidden, kPageBytes);
    for (const PaintOrder order : {PaintOrder::kFrontToBack, PaintOrder::kBackToFront}) {
      std::memcpy(hidden, before.data(), kPageBytes);
      engine_scene::RestoreEraseBoxHistory(history);
      DrawPolygonsIn(order);
      ASSERT_EQ(0, std::memcmp(hidden, literal.data(), kPageBytes))
          << "frame " << frame << " drawn "
          << (order == PaintOrder::kFrontToBack ? "front to back" : "back to front");
    }
    x_page_flip(0, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Objects, PaintOrderTest, ::testing::ValuesIn(kSubjects),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
