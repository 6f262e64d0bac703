// The listing of the V10 files in the current directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "demo_fixture.h"

namespace demo_test {
namespace {

using ListingTest = DemoTest;

std::string Header(const std::string& directory) {
  return kBanner + kLoadHeading + " Directory of " + directory + "\n\n";
}

// Two digits keep the order by name the same as the order by number, and make each name 9
// characters long, which the widths below count on.
std::string NumberedName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "obj%02d.v10", i);
  return name;
}

TEST_F(ListingTest, ShowsRegularV10FilesOfAnyCaseSorted) {
  WriteFile("b.V10", std::string(20, 'b'));
  WriteFile("C.v10", std::string(30, 'c'));
  WriteFile("a.v10", std::string(10, 'a'));
  WriteFile("notes.txt", "x");
  WriteFile("d.v10.bak", "x");
  WriteFile("v10", "x");
  std::filesystem::create_directory(directory() + "/dir.v10");
  ASSERT_EQ(mkfifo((directory() + "/pipe.v10").c_str(), 0600), 0);
  std::filesystem::create_symlink("a.v10", directory() + "/link.v10");
  std::filesystem::create_symlink("nowhere", directory() + "/gone.v10");
  auto demo = Start();
  EXPECT_TRUE(demo->ExpectNext(Header(directory()) +
                               "a.v10     b.V10     C.v10     link.v10\n"
                               "        4 file(s)             70 bytes\n" +
                               kNamePrompt));
}

// Not an error: the listing succeeds, so there is no apology.
TEST_F(ListingTest, SaysFileNotFoundWhenThereAreNone) {
  for (bool other_files : {false, true}) {
    SCOPED_TRACE(other_files ? "other files only" : "empty directory");
    const std::string here = directory() + (other_files ? "/others" : "/empty");
    std::filesystem::create_directory(here);
    if (other_files) std::ofstream(here + "/readme.txt") << "x";
    SessionOptions options;
    options.directory = here;
    auto demo = Start(options);
    EXPECT_TRUE(demo->ExpectNext(Header(here) + "File not found\n" + kNamePrompt));
  }
}

TEST_F(ListingTest, ApologisesWhenTheDirectoryCannotBeRead) {
  const std::string gone = directory() + "/gone";
  std::filesystem::create_directory(gone);
  SessionOptions options;
  options.directory = gone;
  options.remove_directory = true;
  auto demo = Start(options);
  ASSERT_TRUE(demo->ExpectNext(kBanner + kLoadHeading));
  // The reason that follows on this line is left unchecked: Expect skips ahead to the line's end
  // and the apology.
  ASSERT_TRUE(demo->ExpectNext("lumitrax: cannot read the current directory: "));
  ASSERT_TRUE(demo->Expect("\n" + kCannotList + kNamePrompt));
  demo->Type("cube.v10\n");
  ASSERT_TRUE(demo->ExpectNext("cube.v10\n" + kCannotOpen + kStartPrompt));
  BeginAndEnd(*demo);
}

// With names of 9 characters and two spaces between them, n names take 11n - 2 columns. Seven take
// 75 of 80 and eight would need 86; two would fill all 20 columns, which is one too many, so a
// width of 20 gives one a line.
struct WidthCase {
  const char* test_name;
  unsigned short columns;
  std::size_t names_per_line;
};

void PrintTo(const WidthCase& row, std::ostream* out) {
  *out << row.test_name;
}

class ListingWidthTest : public DemoTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(ListingWidthTest, FillsColumnsAcrossTheTerminal) {
  constexpr int kFiles = 12;
  // Created from last to first, so that the order of creation cannot pass for sorting.
  for (int i = kFiles; i >= 1; --i) WriteFile(NumberedName(i), "x");
  SessionOptions options;
  options.columns = GetParam().columns;
  // Tall, because a pause would put its own text among the names read below.
  options.rows = 40;
  auto demo = Start(options);
  ASSERT_TRUE(demo->Expect(Header(directory())));
  // Once the summary has begun, the names before it have all arrived in text().
  ASSERT_TRUE(demo->Expect(" file(s) "));
  std::istringstream lines(demo->text().substr(Header(directory()).size()));
  std::vector<std::string> shown;
  std::string line;
  int line_count = 0;
  while (std::getline(lines, line) && line.find("file(s)") == std::string::npos) {
    ++line_count;
    std::istringstream names(line);
    std::size_t in_line = 0;
    for (std::string name; names >> name; ++in_line) shown.push_back(name);
    // A line stays clear of the last column, unless one name is wider.
    if (in_line > 1) {
      EXPECT_LT(line.size(), GetParam().columns) << line;
    }
    EXPECT_LE(in_line, GetParam().names_per_line) << line;
  }
  std::vector<std::string> expected;
  for (int i = 1; i <= kFiles; ++i) expected.push_back(NumberedName(i));
  EXPECT_EQ(shown, expected);
  const std::size_t per_line = GetParam().names_per_line;
  EXPECT_EQ(line_count, static_cast<int>((kFiles + per_line - 1) / per_line));
}

INSTANTIATE_TEST_SUITE_P(Widths, ListingWidthTest,
                         ::testing::Values(WidthCase{"Wide", 80, 7}, WidthCase{"Narrow", 40, 3},
                                           WidthCase{"OneNameWide", 20, 1},
                                           WidthCase{"NarrowerThanAName", 6, 1}),
                         [](const auto& info) { return std::string(info.param.test_name); });

// On a screen of 6 rows of 20 columns, 5 rows of the listing and the prompt
// at a time: the directory's line (wrapping into several rows), a blank
// line, 32 names one a line and the summary.
TEST_F(ListingTest, PausesAfterEachScreenful) {
  constexpr int kFiles = 32;
  constexpr int kColumns = 20;
  // Rounds up to whole screen rows: 45 characters on 20 columns give 64 / 20 = 3.
  const int directory_rows =
      static_cast<int>((" Directory of " + directory()).size() + kColumns - 1) / kColumns;
  const int rows = directory_rows + 1 + kFiles + 1;
  // A pause comes after five rows when at least one more row follows. 36 rows give 35 / 5 = 7
  // pauses, but 35 rows give 34 / 5 = 6, as nothing is left after the last screenful.
  const int pauses = (rows - 1) / 5;
  for (int i = 1; i <= kFiles; ++i) WriteFile(NumberedName(i), "x");
  SessionOptions options;
  options.rows = 6;
  options.columns = kColumns;
  auto demo = Start(options);
  for (int pause = 0; pause < pauses; ++pause) {
    ASSERT_TRUE(demo->Expect(kListingPause)) << "pause " << pause;
    demo->Pump(milliseconds(100));
    ASSERT_EQ(demo->Unmatched(), "") << "it waits for a key";
    demo->Type(" ");
  }
  ASSERT_TRUE(demo->Expect(kNamePrompt));
  const std::string listing = demo->text();
  int shown_pauses = 0;
  for (std::size_t at = listing.find(kListingPause); at != std::string::npos;
       at = listing.find(kListingPause, at + 1))
    ++shown_pauses;
  EXPECT_EQ(shown_pauses, pauses) << "no more pauses than screenfuls";
  // Each search starts at the last find, so the names must come in order, with pauses allowed
  // between them.
  std::size_t at = 0;
  for (int i = 1; i <= kFiles; ++i) {
    at = listing.find(NumberedName(i), at);
    ASSERT_NE(at, std::string::npos) << NumberedName(i);
  }
}

}  // namespace
}  // namespace demo_test
