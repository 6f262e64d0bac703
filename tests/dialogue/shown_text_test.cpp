// Text from outside as it is shown: nothing in it reaches the terminal as a
// control, and everything else passes unchanged.
#include "dialogue/shown_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace dialogue {
namespace {

// Runs ShownText over a table of inputs with exact results, then over all pairs of byte values
// with a rule the output must keep. The table pins down which bytes become \xNN and which pass,
// while the sweep catches combinations the table does not list.
struct ShownCase {
  const char* test_name;
  std::string text;
  std::string shown;
};
void PrintTo(const ShownCase& row, std::ostream* out) {
  *out << row.test_name;
}

class ShownTextTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownTextTest, EscapesControlsAndBrokenBytesOnly) {
  EXPECT_EQ(ShownText(GetParam().text), GetParam().shown);
}

// The C0 row gives its length, 7, because a string built from the bare literal would stop at the
// leading zero byte. C2 80 to C2 9F encode the C1 controls and are escaped byte by byte; C2 A0,
// just past them, passes. A backslash is doubled so that a typed \x1b cannot be mistaken for an
// escaped byte.
INSTANTIATE_TEST_SUITE_P(
    Texts, ShownTextTest,
    ::testing::Values(ShownCase{"PlainNamesPass", "torus.v10", "torus.v10"},
                      ShownCase{"AWindowTitleSequence", "\x1b]0;PWNED\x07", "\\x1b]0;PWNED\\x07"},
                      ShownCase{"EveryC0ControlAndDel", std::string("\x00\x01\t\n\r\x1f\x7f", 7),
                                "\\x00\\x01\\x09\\x0a\\x0d\\x1f\\x7f"},
                      ShownCase{"CsiAsARawByte",
                                "a\x9b"
                                "2Jb",
                                "a\\x9b2Jb"},
                      ShownCase{"CsiInUtf8",
                                "a\xc2\x9b"
                                "2Jb",
                                "a\\xc2\\x9b2Jb"},
                      ShownCase{"TheC1RangeEnds", "\xc2\x80\xc2\x9f\xc2\xa0",
                                "\\xc2\\x80\\xc2\\x9f\xc2\xa0"},
                      ShownCase{"Utf8LettersPass", "t\xc3\xa9l\xc4\x9b\xe2\x82\xac\xf0\x9f\x8e\xb2",
                                "t\xc3\xa9l\xc4\x9b\xe2\x82\xac\xf0\x9f\x8e\xb2"},
                      ShownCase{"Latin1LettersAreNotUtf8", "caf\xe9", "caf\\xe9"},
                      ShownCase{"ACutSequence", "\xe2\x82", "\\xe2\\x82"},
                      ShownCase{"AnOverlongSlash", "\xc0\xaf", "\\xc0\\xaf"},
                      ShownCase{"ASurrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
                      ShownCase{"ALeadByteBeforeAnEscape", "\xe2\x1b[2J", "\\xe2\\x1b[2J"},
                      ShownCase{"BackslashesDouble", "a\\x1b", "a\\\\x1b"},
                      ShownCase{"EmptyStaysEmpty", "", ""}),
    [](const auto& info) { return std::string(info.param.test_name); });

// What is shown holds no byte that a terminal takes as a control.
TEST(ShownText, NoControlByteSurvivesAnyInput) {
  // Holds 65,536 pairs, 131,072 bytes, in one string, so bytes also meet across the seams between
  // pairs.
  std::string every;
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      every.push_back(static_cast<char>(a));
      every.push_back(static_cast<char>(b));
    }
  const std::string shown = ShownText(every);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // Where char is signed, 0x9b would be negative and count as below 0x20; the cast prevents
    // that.
    const auto byte = static_cast<unsigned char>(shown[i]);
    ASSERT_FALSE(byte < 0x20 || byte == 0x7f) << "at " << i;
    // A byte from 0x80 to 0x9f is judged only after C2, since it may also end an ordinary letter,
    // as in C4 9B.
    if (byte == 0xc2 && i + 1 < shown.size()) {
      const auto next = static_cast<unsigned char>(shown[i + 1]);
      ASSERT_FALSE(next >= 0x80 && next <= 0x9f) << "a C1 control at " << i;
    }
  }
}

}  // namespace
}  // namespace dialogue
