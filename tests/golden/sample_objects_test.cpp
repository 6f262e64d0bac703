// The checked-in sample objects are exactly what `v10 make` writes today.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shapes.h"
#include "v10_mesh.h"

namespace {

class SampleObjectTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SampleObjectTest, ObjectFileEqualsWhatV10MakeWrites) {
  const std::string name = GetParam();
  const std::string path = std::string(LUMITRAX_OBJECTS_DIR) + "/" + name + ".v10";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "cannot open " << path;
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration. Stream buffer iterators take the raw bytes and skip no white space.
  const std::vector<std::uint8_t> checked_in((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
  const auto mesh = v10::MakeShape(name);
  // This has to be an ASSERT, because the comparison below dereferences the optional.
  ASSERT_TRUE(mesh.has_value()) << "v10 make knows no " << name;
  EXPECT_EQ(checked_in, v10::EncodeV10(*mesh))
      << path << " is out of date: run `build/v10 make " << name << " -o " << path << "`";
}

// Each name serves as file stem, as argument to MakeShape and as test name suffix, so it may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Primitives, SampleObjectTest,
                         ::testing::Values("cube", "sphere", "torus", "cylinder"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
