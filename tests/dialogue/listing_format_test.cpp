// The listing and the words after a load, as the demo and the page both
// write them, caught in memory.
#include "dialogue/listing_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dialogue/demo_texts.h"
#include "dialogue/load_report.h"

namespace dialogue {
namespace {

// Checks three functions by exact output: WriteListing and LoadTypedObject hand their text in
// pieces to a callback, which appends them to one string, while HasV10Extension is asked directly.
// Every expected string is the complete output, so spacing, blank lines and line ends count.
// Nothing touches a disk, as file names, sizes and bytes are made up in the tests.
std::string Listing(std::vector<ListedFile> files, int columns) {
  std::string out;
  WriteListing("/objects", std::move(files), columns, [&](std::string_view text) { out += text; });
  return out;
}

TEST(ListingFormat, SortsIgnoringCaseInColumnsWithTheTotal) {
  // The longest name has 9 characters and a column adds 2, making 11: three columns take 33 of the
  // 40, a fourth would not fit. The sizes add up to 1234.
  EXPECT_EQ(Listing({{"torus.v10", 1000}, {"Cube.V10", 200}, {"cube.v10", 30}, {"gem.v10", 4}}, 40),
            " Directory of /objects\n\n"
            "Cube.V10   cube.v10   gem.v10\n"
            "torus.v10\n"
            "        4 file(s)           1234 bytes\n");
}

TEST(ListingFormat, NoFilesIsFileNotFound) {
  EXPECT_EQ(Listing({}, 80), " Directory of /objects\n\nFile not found\n");
}

// Hostile names are shown escaped, and the columns line up on what is shown.
TEST(ListingFormat, NamesThatWouldDriveTheTerminalAreShownEscaped) {
  // The second name is split into two literals because a hex escape takes every hex digit after
  // it, so "\x9b31" would be read as one number. Shown, the names take 11 and 12 characters, hence
  // columns of 14; their raw lengths, 8 and 9, would give 11.
  const std::string out = Listing({{"\x1b[2J.v10", 1},
                                   {"a\x9b"
                                    "31m.v10",
                                    2},
                                   {"b.v10", 3}},
                                  80);
  EXPECT_EQ(out,
            " Directory of /objects\n\n"
            "\\x1b[2J.v10   a\\x9b31m.v10  b.v10\n"
            "        3 file(s)              6 bytes\n");
}

TEST(ListingFormat, TheExtensionInAnyCase) {
  EXPECT_TRUE(HasV10Extension("a.v10"));
  EXPECT_TRUE(HasV10Extension("A.V10"));
  EXPECT_TRUE(HasV10Extension(".v10"));
  EXPECT_FALSE(HasV10Extension("a.v100"));
  EXPECT_FALSE(HasV10Extension("v10"));
}

struct LoadCase {
  const char* test_name;
  bool found;
  std::vector<std::uint8_t> bytes;
  std::string said;
};
void PrintTo(const LoadCase& row, std::ostream* out) {
  *out << row.test_name;
}

class LoadReportTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadReportTest, SaysHowItWent) {
  const LoadCase& row = GetParam();
  std::string out;
  std::optional<std::span<const std::uint8_t>> file;
  // Left unset, the optional means no file at all, which differs from a file with too few bytes.
  // The span only views row.bytes, which outlives the call.
  if (row.found) file = std::span<const std::uint8_t>(row.bytes);
  LoadTypedObject("\x1b]0;PWNED\x07.v10", file, [&](std::string_view text) { out += text; });
  EXPECT_EQ(out, row.said);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, LoadReportTest,
    ::testing::Values(LoadCase{"NoSuchFile", false, {}, std::string(demo_texts::kCannotOpen)},
                      // No vertices and no polygons: an empty object, loaded.
                      LoadCase{
                          "AnEmptyObject", true, {0, 0, 0, 0}, std::string(demo_texts::kLoaded)},
                      LoadCase{"ARefusedFileNamesItEscaped",
                               true,
                               {1},
                               std::string(demo_texts::kCannotLoad) + "\\x1b]0;PWNED\\x07.v10: " +
                                   "offset 0: the file ends before the vertex count" +
                                   std::string(demo_texts::kLeftEmpty)}),
    [](const auto& info) { return std::string(info.param.test_name); });

}  // namespace
}  // namespace dialogue
