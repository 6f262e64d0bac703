// The pages shown after each of the first 180 frames of every sample object
// (two full turns of the light), as 64-bit FNV-1a hashes, one line a frame,
// in tests/golden/<object>.hashes.
//
// When a change alters the frames on purpose, regenerate the files and let
// the diff show which frames moved:
//   LUMITRAX_UPDATE_GOLDEN=1 build/tests/golden/golden_tests --gtest_filter='*Golden*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/kit.h"
#include "engine_scene.h"
#include "frame/frame.h"

namespace {

constexpr int kFrames = 180;

std::vector<std::uint64_t> RenderHashes(const std::string& object) {
  engine_scene::ResetEngine();
  std::string error;
  EXPECT_TRUE(engine_scene::LoadObjectFile(
      std::string(LUMITRAX_OBJECTS_DIR) + "/" + object + ".v10", &error))
      << error;
  StartHeadlessScene();
  std::vector<std::uint64_t> hashes;
  for (int frame = 1; frame <= kFrames; ++frame) {
    DrawNextFrame();
    x_page_flip(0, 0);
    hashes.push_back(engine_scene::HashPage(x_page_pixels(VisiblePageOffs)));
  }
  return hashes;
}

std::string HashFile(const std::string& object) {
  return std::string(LUMITRAX_GOLDEN_DIR) + "/" + object + ".hashes";
}

std::string Hex(std::uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, hash);
  return text;
}

class GoldenFramesTest : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenFramesTest, FirstFramesMatchTheCheckedInHashes) {
  const std::string object = GetParam();
  const std::vector<std::uint64_t> hashes = RenderHashes(object);
  if (std::getenv("LUMITRAX_UPDATE_GOLDEN") != nullptr) {
    std::ofstream out(HashFile(object));
    for (std::uint64_t hash : hashes) out << Hex(hash) << "\n";
    ASSERT_TRUE(out.good()) << "cannot write " << HashFile(object);
    GTEST_SKIP() << "wrote " << HashFile(object);
  }
  std::ifstream in(HashFile(object));
  ASSERT_TRUE(in) << "no " << HashFile(object) << "; see the comment at the top of this test";
  std::string line;
  for (int frame = 1; frame <= kFrames; ++frame) {
    ASSERT_TRUE(std::getline(in, line)) << HashFile(object) << " ends before frame " << frame;
    ASSERT_EQ(line, Hex(hashes[frame - 1]))
        << object << ": frame " << frame << " is the first that differs; if the object or its "
        << "frames changed on purpose, LUMITRAX_UPDATE_GOLDEN=1 rewrites " << HashFile(object);
  }
}

// Every object of objects/, so that a new sample cannot go without hashes.
std::vector<std::string> SampleObjects() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(LUMITRAX_OBJECTS_DIR))
    if (entry.path().extension() == ".v10") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(GoldenObjectsTest, EverySampleObjectIsCovered) {
  EXPECT_GE(SampleObjects().size(), 8u);
}

INSTANTIATE_TEST_SUITE_P(SampleObjects, GoldenFramesTest, ::testing::ValuesIn(SampleObjects()),
                         [](const auto& info) { return info.param; });

}  // namespace
