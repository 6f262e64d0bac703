// The two keys of the animation: typed-ahead keys are kept, and a key that
// the terminal sends as several bytes is taken whole, so nothing of it is
// left for the shell.
#include "demo_fixture.h"

namespace demo_test {
namespace {

using KeysTest = DemoTest;

void ExpectCleanEnd(PtySession& demo) {
  const auto status = demo.WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(demo.text().ends_with(kClosingLines)) << demo.Unmatched();
  EXPECT_EQ(demo.UnreadInput(), "") << "left in the terminal's input";
}

// The second key is already waiting when the loop starts: one frame, then
// the end, without anything more typed.
TEST_F(KeysTest, SecondKeyTypedAtTheStartPromptEndsTheRun) {
  auto demo = StartAtStartPrompt();
  demo->Type("xy");
  ExpectCleanEnd(*demo);
}

// Both keys typed with the name, before the program asks for them.
TEST_F(KeysTest, KeysTypedAheadWithTheNameAreKept) {
  CopyObject("cube.v10", "cube.v10");
  auto demo = Start();
  ASSERT_TRUE(demo->Expect(kNamePrompt));
  demo->Type("cube.v10\nxy");
  ASSERT_TRUE(demo->Expect(kLoaded + kStartPrompt));
  ExpectCleanEnd(*demo);
}

struct KeyCase {
  const char* test_name;
  std::string first_byte;
  std::string rest;  // sent after a short gap, as a slow terminal might
};

void PrintTo(const KeyCase& row, std::ostream* out) {
  *out << row.test_name;
}

class KeyEndingTheLoopTest : public DemoTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyEndingTheLoopTest, IsConsumedWhole) {
  auto demo = StartAtStartPrompt();
  demo->Type("s");
  demo->Pump(milliseconds(150));
  demo->Type(GetParam().first_byte);
  if (!GetParam().rest.empty()) {
    demo->Pump(milliseconds(5));
    demo->Type(GetParam().rest);
  }
  ExpectCleanEnd(*demo);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyEndingTheLoopTest,
                         ::testing::Values(KeyCase{"Letter", "q", ""}, KeyCase{"Enter", "\r", ""},
                                           KeyCase{"EscapeAlone", "\x1b", ""},
                                           KeyCase{"ArrowUp", "\x1b[A", ""},
                                           KeyCase{"ArrowUpArrivingInTwoParts", "\x1b", "[A"},
                                           KeyCase{"FunctionKeyWithParameters", "\x1b[15~", ""},
                                           KeyCase{"ShiftedArrow", "\x1b[1;2A", ""},
                                           KeyCase{"ApplicationModeF1", "\x1bOP", ""},
                                           KeyCase{"LinuxConsoleF1", "\x1b[[A", ""},
                                           KeyCase{"AltWithLetter", "\x1bx", ""},
                                           KeyCase{"TwoByteCharacter", "\xc3\xa9", ""},
                                           KeyCase{"ThreeByteCharacter", "\xe2\x82\xac", ""},
                                           KeyCase{"FourByteCharacter", "\xf0\x9f\x98\x80", ""}),
                         [](const auto& info) { return std::string(info.param.test_name); });

}  // namespace
}  // namespace demo_test
