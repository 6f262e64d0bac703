// The two keys of the animation: typed-ahead keys are kept, and a key that
// the terminal sends as several bytes is taken whole, so nothing of it is
// left for the shell.
#include <tuple>

#include "demo_fixture.h"

namespace demo_test {
namespace {

class KeysTest : public DemoTest, public ::testing::WithParamInterface<TermCase> {
 protected:
  SessionOptions Options() const {
    SessionOptions options;
    options.term = GetParam().term;
    return options;
  }
};

void ExpectCleanEnd(Program& demo) {
  EXPECT_EQ(demo.WaitForExit(), ExitStatus::Code(0));
  EXPECT_TRUE(demo.text().ends_with(kClosingLines)) << demo.Unmatched();
  EXPECT_EQ(demo.UnreadInput(), "") << "left in the terminal's input";
}

// The second key is already waiting when the loop starts: one frame, then
// the end, without anything more typed.
TEST_P(KeysTest, SecondKeyTypedAtTheStartPromptEndsTheRun) {
  auto demo = StartAtStartPrompt(Options());
  demo->Type("xy");
  ExpectCleanEnd(*demo);
}

// Both keys typed with the name, before the program asks for them.
TEST_P(KeysTest, KeysTypedAheadWithTheNameAreKept) {
  CopyObject("cube.v10", "cube.v10");
  auto demo = Start(Options());
  ASSERT_TRUE(demo->Expect(kNamePrompt));
  demo->Type("cube.v10\nxy");
  ASSERT_TRUE(demo->Expect(kLoaded + kStartPrompt));
  ExpectCleanEnd(*demo);
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeysTest, ::testing::ValuesIn(kTerms),
                         [](const auto& info) { return std::string(info.param.test_name); });

struct KeyCase {
  const char* test_name;
  std::string first_byte;
  std::string rest;  // sent after a short gap, as a slow terminal might
};

void PrintTo(const KeyCase& row, std::ostream* out) {
  *out << row.test_name;
}

class KeyEndingTheLoopTest : public DemoTest,
                             public ::testing::WithParamInterface<std::tuple<KeyCase, TermCase>> {};

TEST_P(KeyEndingTheLoopTest, IsConsumedWhole) {
  const auto& [key, terminal] = GetParam();
  SessionOptions options;
  options.term = terminal.term;
  auto demo = StartAtStartPrompt(options);
  demo->Type("s");
  demo->Pump(milliseconds(150));
  demo->Type(key.first_byte);
  if (!key.rest.empty()) {
    demo->Pump(milliseconds(5));
    demo->Type(key.rest);
  }
  ExpectCleanEnd(*demo);
}

const KeyCase kKeys[] = {
    {"Letter", "q", ""},
    {"Enter", "\r", ""},
    {"EscapeAlone", "\x1b", ""},
    {"ArrowUp", "\x1b[A", ""},
    {"ArrowUpArrivingInTwoParts", "\x1b", "[A"},
    {"FunctionKeyWithParameters", "\x1b[15~", ""},
    {"ShiftedArrow", "\x1b[1;2A", ""},
    {"ApplicationModeF1", "\x1bOP", ""},
    {"LinuxConsoleF1", "\x1b[[A", ""},
    {"AltWithLetter", "\x1bx", ""},
    {"TwoByteCharacter", "\xc3\xa9", ""},
    {"ThreeByteCharacter", "\xe2\x82\xac", ""},
    {"FourByteCharacter", "\xf0\x9f\x98\x80", ""},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyEndingTheLoopTest,
                         ::testing::Combine(::testing::ValuesIn(kKeys),
                                            ::testing::ValuesIn(kTerms)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).test_name) + "_" +
                                  std::get<1>(info.param).test_name;
                         });

}  // namespace
}  // namespace demo_test
