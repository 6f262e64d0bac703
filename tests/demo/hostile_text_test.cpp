// Names from outside never drive the terminal: file names in the listing and
// the typed name are shown with their control bytes escaped; a typed line of
// any length is cut to what could name a file, and the dialogue goes on.
#include <climits>
#include <string>

#include "demo_fixture.h"

namespace demo_test {
namespace {

const std::string kWindowTitle = "\x1b]0;PWNED\x07";

class HostileTextTest : public DemoTest {};

TEST_F(HostileTextTest, ListedNamesAreShownEscaped) {
  WriteFile(kWindowTitle + ".v10", "x");
  WriteFile(
      "a\x9b"
      "2J.v10",
      "x");  // CSI as one byte
  WriteFile(
      "b\xc2\x9b"
      "31m.v10",
      "x");                           // CSI in UTF-8
  WriteFile("caf\xc3\xa9.v10", "x");  // a letter, shown as it is
  auto demo = Start();
  ASSERT_TRUE(demo->Expect(kNamePrompt));
  const std::string& out = demo->output();
  EXPECT_EQ(out.find("\x1b]0;"), std::string::npos) << test_support::Visible(out);
  EXPECT_EQ(out.find('\x9b'), std::string::npos) << test_support::Visible(out);
  EXPECT_NE(out.find("\\x1b]0;PWNED\\x07.v10"), std::string::npos);
  EXPECT_NE(out.find("a\\x9b2J.v10"), std::string::npos);
  EXPECT_NE(out.find("b\\xc2\\x9b31m.v10"), std::string::npos);
  EXPECT_NE(out.find("caf\xc3\xa9.v10"), std::string::npos);
  EXPECT_NE(out.find("4 file(s)"), std::string::npos);
}

TEST_F(HostileTextTest, TheTypedNameIsShownEscaped) {
  // A file of that name that the reader refuses: "Cannot load NAME: ...".
  WriteFile(kWindowTitle + ".v10", "x");
  SessionOptions options;
  options.input = StandardInput::kPipe;
  options.piped_input = kWindowTitle + ".v10\n";
  auto demo = Start(options);
  ASSERT_TRUE(demo->Expect(kCannotLoad + "\\x1b]0;PWNED\\x07.v10: offset "));
  EXPECT_EQ(demo->WaitForExit(), ExitStatus::Code(0));
  EXPECT_EQ(demo->output().find("\x1b]0;"), std::string::npos)
      << test_support::Visible(demo->output());
}

struct LongLineCase {
  const char* test_name;
  std::string line;
};
void PrintTo(const LongLineCase& row, std::ostream* out) {
  *out << row.test_name;
}

// "./" over and over, then "/cube.v10": a name of exactly PATH_MAX - 1
// bytes, the longest a call takes, that opens the cube.
std::string LongestNameOfTheCube() {
  std::string name;
  while (name.size() + 2 + 9 <= PATH_MAX - 1) name += "./";
  name.append(PATH_MAX - 1 - 8 - name.size(), '/');
  return name + "cube.v10";
}

class LongLineTest : public DemoTest, public ::testing::WithParamInterface<LongLineCase> {};

// The line is read to its end and what follows it still answers the start
// prompt and ends the spin. Fed by a pipe as it is written, since no pipe
// holds it whole.
TEST_P(LongLineTest, IsCutAndTheKeysAfterItStillCount) {
  CopyObject("cube.v10", "cube.v10");
  test_support::CommandOptions options;
  options.directory = directory();
  options.input = GetParam().line + "\nab";
  const test_support::CommandResult run = test_support::RunCommand({LUMITRAX_BINARY}, options);
  EXPECT_EQ(run.ShellStatus(), 0) << run.err;
  EXPECT_NE(run.out.find(kNamePrompt + kCannotOpen + kStartPrompt), std::string::npos)
      << test_support::Excerpt(run.out);
  EXPECT_TRUE(run.out.ends_with(kClosingLines)) << test_support::Excerpt(run.out);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LongLineTest,
    ::testing::Values(LongLineCase{"EightMebibytes", std::string(8 << 20, 'n')},
                      // Cut at the longest name, this line would open the
                      // cube; it is kept one byte longer, so it opens nothing.
                      LongLineCase{"CutWhereItWouldNameAFile", LongestNameOfTheCube() + "xyz"}),
    [](const auto& info) { return std::string(info.param.test_name); });

TEST_F(HostileTextTest, TheLongestNameStillOpens) {
  CopyObject("cube.v10", "cube.v10");
  test_support::CommandOptions options;
  options.directory = directory();
  options.input = LongestNameOfTheCube() + "\n";
  const test_support::CommandResult run = test_support::RunCommand({LUMITRAX_BINARY}, options);
  EXPECT_EQ(run.ShellStatus(), 0) << run.err;
  EXPECT_NE(run.out.find(kNamePrompt + kLoaded + kStartPrompt), std::string::npos)
      << test_support::Excerpt(run.out);
}

}  // namespace
}  // namespace demo_test
