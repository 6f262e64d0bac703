// The object's spin, frame by frame, as the frame loop steps it.
#include <gtest/gtest.h>

#include <ostream>

#include "engine_scene.h"
#include "frame/frame.h"
#include "object/object.h"

namespace {

// Restarts the engine for each case, draws frames up to the given number and checks the angles
// left by the last.
struct SpinCase {
  int frame;
  std::int16_t ax, ay, az;
};
void PrintTo(const SpinCase& c, std::ostream* out) {
  *out << "frame " << c.frame;
}

class SpinTest : public ::testing::TestWithParam<SpinCase> {};

TEST_P(SpinTest, FrameIsDrawnWithTheseAngles) {
  engine_scene::ResetEngine();
  StartHeadlessScene();  // an empty object: every stage has nothing to do
  for (int frame = 1; frame <= GetParam().frame; ++frame) DrawNextFrame();
  EXPECT_EQ(Object.Ax, GetParam().ax);
  EXPECT_EQ(Object.Ay, GetParam().ay);
  EXPECT_EQ(Object.Az, GetParam().az);
  EXPECT_EQ(Object.Oz, FixedFromInt(-1024));
}

// Per frame Ax gains 8, Ay loses 8 and Az gains 6, modulo 720. At frame 90 Ax is 90 * 8 = 720, so
// 0; at frame 91 Ay goes from 7 to -1, so 719; at frame 120 Az is 120 * 6 = 720, so 0.
INSTANTIATE_TEST_SUITE_P(Frames, SpinTest,
                         ::testing::Values(SpinCase{1, 8, 719, 6}, SpinCase{2, 16, 711, 12},
                                           SpinCase{90, 0, 7, 540}, SpinCase{91, 8, 719, 546},
                                           SpinCase{120, 240, 487, 0}, SpinCase{121, 248, 479, 6}),
                         [](const auto& info) {
                           return "frame_" + std::to_string(info.param.frame);
                         });

}  // namespace
