// objects/: every sample object is remade, byte for byte, by the command
// that objects/README.md records for it (the one test that remakes them),
// and passes v10 check cleanly.
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "tool_test_support.h"

namespace {

using namespace v10_test;

const std::filesystem::path kObjects = std::filesystem::path(SOURCE_DIR) / "objects";

struct Recipe {
  std::vector<std::string> args;  // after build/v10, with the output's -o
  std::string object;             // file name under objects/
};

// The indented lines "build/v10 ... -o objects/NAME.v10" of the README.
std::vector<Recipe> Recipes() {
  std::istringstream readme(Slurp(kObjects / "README.md"));
  std::vector<Recipe> recipes;
  const std::regex line(R"(^    build/v10 (.*) -o objects/([A-Za-z0-9_]+\.v10)$)");
  for (std::string text; std::getline(readme, text);) {
    std::smatch m;
    if (!std::regex_match(text, m, line)) continue;
    Recipe r;
    std::istringstream words(m[1].str());
    for (std::string w; words >> w;) r.args.push_back(w);
    r.object = m[2].str();
    recipes.push_back(r);
  }
  return recipes;
}

TEST(Gallery, EveryObjectHasItsCommand) {
  std::set<std::string> recorded, present;
  for (const Recipe& r : Recipes()) recorded.insert(r.object);
  for (const auto& entry : std::filesystem::directory_iterator(kObjects))
    if (entry.path().extension() == ".v10") present.insert(entry.path().filename().string());
  EXPECT_EQ(recorded, present);
  EXPECT_GE(present.size(), 8u);
}

void PrintTo(const Recipe& r, std::ostream* out) {
  *out << r.object;
}

class GalleryRecipe : public ::testing::TestWithParam<Recipe> {};

TEST_P(GalleryRecipe, RemakesTheObject) {
  const Recipe& r = GetParam();
  if (r.args[0] == "import" && !std::filesystem::exists(r.args[1]))
    GTEST_SKIP() << r.args[1] << " is not installed";
  ScratchDir dir;
  std::vector<std::string> args = r.args;
  args.push_back("-o");
  args.push_back(dir / r.object);
  const RunResult made = RunV10(args, dir.path());
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(SameBytes(SlurpBytes(dir / r.object), SlurpBytes(kObjects / r.object)))
      << "objects/" << r.object << " is out of date";
}

INSTANTIATE_TEST_SUITE_P(Objects, GalleryRecipe, ::testing::ValuesIn(Recipes()),
                         [](const auto& info) {
                           return std::filesystem::path(info.param.object).stem().string();
                         });

TEST(Gallery, EveryObjectChecksClean) {
  ScratchDir dir;
  std::vector<std::string> args = {"check"};
  for (const Recipe& r : Recipes()) args.push_back((kObjects / r.object).string());
  const RunResult r = RunV10(args, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");  // not a single warning
}

}  // namespace

namespace {

// The README's animation is what the renderer makes today.
TEST(Gallery, ReadmeAnimationIsCurrent) {
  ScratchDir dir;
  const RunResult r = RunV10(
      {"render", (kObjects / "knot.v10").string(), "--frames", "360", "-o", dir / "knot.gif"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(SameBytes(SlurpBytes(dir / "knot.gif"),
                        SlurpBytes(std::filesystem::path(SOURCE_DIR) / "docs" / "knot.gif")))
      << "remake it: build/v10 render objects/knot.v10 --frames 360 -o docs/knot.gif";
}

}  // namespace
