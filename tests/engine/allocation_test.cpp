// Nothing is allocated during a frame, whatever the object.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "alloc_counter.h"
#include "display/kit.h"
#include "engine_scene.h"
#include "frame/frame.h"

namespace {

// Compares an allocation count taken before a run of frames with one taken after it, for each
// named scene. A second test checks that the counter sees both operator new and malloc, without
// which a difference of zero would prove nothing.
class FrameAllocationTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FrameAllocationTest, FramesAllocateNothing) {
  const std::string name = GetParam();
  ASSERT_TRUE(engine_scene::StartScene(name));
  // Taken after StartScene(), so that whatever setting up allocates is left out.
  const std::int64_t before = alloc_counter::Allocations();
  for (int frame = 0; frame < (name == "worst" ? 3 : 90); ++frame) {
    DrawNextFrame();
    x_page_flip(0, 0);
  }
  EXPECT_EQ(alloc_counter::Allocations() - before, 0);
}

INSTANTIATE_TEST_SUITE_P(Objects, FrameAllocationTest,
                         ::testing::Values("cube", "sphere", "torus", "cylinder", "worst"),
                         [](const auto& info) { return std::string(info.param); });

TEST(AllocationCounterTest, SeesNewAndMalloc) {
  // Storing the pointer in a volatile keeps the compiler from removing an allocation paired with
  // its release.
  static void* volatile sink = nullptr;
  std::int64_t before = alloc_counter::Allocations();
  sink = ::operator new(16);
  ::operator delete(sink);
  EXPECT_EQ(alloc_counter::Allocations() - before, 1);
  before = alloc_counter::Allocations();
  sink = std::malloc(16);
  std::free(sink);
  EXPECT_EQ(alloc_counter::Allocations() - before, 1);
}

}  // namespace
