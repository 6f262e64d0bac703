// What a terminal answers to the screen's questions, told apart from keys in
// whatever pieces it arrives, and the drawing mode it then gets.
#include "platform/screens/terminal_query.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/console/terminal_reports.h"
#include "platform/screens/terminal_picture.h"

namespace platform::screens {
namespace {

// xterm -ti vt340 as it answers the first round, then the sixel round.
const std::string kXtermFirstRound =
    "\x1b]11;rgb:ffff/ffff/ffff\x1b\\"
    "\x1b[4;480;640t"
    "\x1b[6;20;10t"
    "\x1b[?63;1;2;4;6;9;15;16;22;28c";
// The first two replies give 1024 colour registers and a largest sixel picture of 1000 x 1000; the
// attributes at the end close the round.
const std::string kXtermSixelRound = "\x1b[?1;0;1024S\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9c";

// The expected length counts only the first piece, with its terminator, and is 0 while the piece
// is incomplete.
struct PieceCase {
  const char* name;
  std::string bytes;
  InputPieceKind kind;
  std::size_t length;
};
void PrintTo(const PieceCase& c, std::ostream* out) {
  *out << c.name;
}

class InputPieceTest : public ::testing::TestWithParam<PieceCase> {};

// Some inputs carry one more byte after the first piece, which must not be counted: "qx" gives
// length 1.
TEST_P(InputPieceTest, TellsRepliesFromKeys) {
  const InputPiece piece = FirstInputPiece(GetParam().bytes);
  EXPECT_EQ(piece.kind, GetParam().kind);
  EXPECT_EQ(piece.length, GetParam().length);
}

using K = InputPieceKind;
// An escape alone may still become a sequence, so it waits. After a second escape the first is a
// key by itself, of length 1, and the second is left for the next piece. Strings may end with a
// bell or with escape and backslash; the kitty reply's 12 bytes include those last two.
INSTANTIATE_TEST_SUITE_P(
    Bytes, InputPieceTest,
    ::testing::Values(PieceCase{"Letter", "qx", K::kKey, 1},
                      PieceCase{"ArrowKey", "\x1b[A", K::kKey, 3},
                      PieceCase{"FunctionKey", "\x1b[15~x", K::kKey, 5},
                      PieceCase{"AltWithKey", "\x1bq", K::kKey, 2},
                      PieceCase{"EscapeTwice", "\x1b\x1b", K::kKey, 1},
                      PieceCase{"EscapeAloneMayGrow", "\x1b", K::kIncomplete, 0},
                      PieceCase{"DeviceAttributes",
                                "\x1b[?62;4c"
                                "q",
                                K::kReport, 8},
                      PieceCase{"HalfAnAttributeReply", "\x1b[?62;", K::kIncomplete, 0},
                      PieceCase{"CellSize", "\x1b[6;20;10t", K::kReport, 10},
                      PieceCase{"GraphicsAttributes", "\x1b[?2;0;1000;1000S", K::kReport, 17},
                      PieceCase{"KittyReply", "\x1b_Gi=31;OK\x1b\\", K::kReport, 12},
                      PieceCase{"ColourReplyEndedByBell", "\x1b]11;rgb:0/0/0\x07", K::kReport, 15},
                      PieceCase{"StringNotEndedYet", "\x1b_Gi=31;O", K::kIncomplete, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnswerTest, ReadsWhatXtermSays) {
  AnswerCollector collector;
  // Feed returns the number of rounds finished so far, and each attribute reply finishes one.
  EXPECT_EQ(collector.Feed(kXtermFirstRound), 1);
  EXPECT_EQ(collector.Feed(kXtermSixelRound), 2);
  const TerminalAnswers& a = collector.answers();
  EXPECT_TRUE(a.answered);
  // From the 4 among the device attributes.
  EXPECT_TRUE(a.sixels);
  EXPECT_FALSE(a.kitty);
  EXPECT_EQ(a.background, "rgb:ffff/ffff/ffff");
  // Size reports put the height before the width: 6;20;10 is a cell 20 high and 10 wide, and
  // 4;480;640 an area 480 high and 640 wide.
  EXPECT_EQ(a.cell_width, 10);
  EXPECT_EQ(a.cell_height, 20);
  EXPECT_EQ(a.area_width, 640);
  EXPECT_EQ(a.area_height, 480);
  EXPECT_EQ(a.colour_registers, 1024);
  EXPECT_EQ(a.sixel_width, 1000);
  EXPECT_EQ(a.sixel_height, 1000);
  EXPECT_EQ(collector.TakeKeys(), "");
}

TEST(AnswerTest, TheSameAnswersByteByByte) {
  AnswerCollector collector;
  int rounds = 0;
  // Every sequence is cut at every byte, even between the escape and the backslash that end a
  // string, so the collector has to hold the unfinished part from one call to the next.
  for (char c : kXtermFirstRound + kXtermSixelRound) rounds = collector.Feed(std::string(1, c));
  EXPECT_EQ(rounds, 2);
  EXPECT_TRUE(collector.answers().sixels);
  EXPECT_EQ(collector.answers().sixel_width, 1000);
  EXPECT_EQ(collector.TakeKeys(), "");
}

TEST(AnswerTest, KeysAmongTheAnswersStayInOrder) {
  AnswerCollector collector;
  // The cell report breaks off inside its height: "2" here and "0" in the next call must join to
  // 20, while the "a" before it is already a key.
  collector.Feed("a\x1b[6;2");
  collector.Feed("0;10tb\x1b[A");
  collector.Feed("c\x1b[?1;2c");
  EXPECT_TRUE(collector.answers().answered);
  EXPECT_FALSE(collector.answers().sixels) << "attribute 4 only after the first number";
  EXPECT_EQ(collector.answers().cell_height, 20);
  // The reports are cut out and the keys around them close up; the arrow key keeps its whole
  // sequence.
  EXPECT_EQ(collector.TakeKeys(), "ab\x1b[Ac");
}

TEST(AnswerTest, AnEscapeStillOpenAtTheDeadlineWasTyped) {
  AnswerCollector collector;
  // No attribute reply has come, so no round is finished, and the open escape is held back.
  // TakeKeys then gives it out as a key, so that a typed Escape is not lost.
  EXPECT_EQ(collector.Feed("x\x1b"), 0);
  EXPECT_EQ(collector.TakeKeys(), "x\x1b");
}

TEST(AnswerTest, KittySaysOk) {
  AnswerCollector collector;
  collector.Feed("\x1b_Gi=31;OK\x1b\\\x1b[?62;c");
  EXPECT_TRUE(collector.answers().kitty);
  AnswerCollector refused;
  // A well-formed reply with an error text is still a reply, but only OK counts as support.
  refused.Feed("\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;c");
  EXPECT_FALSE(refused.answers().kitty);
}

TEST(AnswerTest, DirectColourByTheRgbCapability) {
  AnswerCollector collector;
  // The digit after the P tells whether the capability is known: 1 here, 0 in the refusal below.
  collector.Feed("\x1bP1+r524742=38\x1b\\\x1b[?62;c");
  EXPECT_TRUE(collector.answers().direct_colour);
  AnswerCollector unknown;
  unknown.Feed("\x1bP0+r524742\x1b\\\x1b[?62;c");
  EXPECT_FALSE(unknown.answers().direct_colour);
}

TEST(QuestionsTest, EndWithTheAttributesAsTheSentinel) {
  // A terminal passes over questions it does not know, so silence alone cannot show that it is
  // done. The attributes are asked last because nearly every terminal answers them, and replies
  // come in the order of the questions.
  for (const std::string& q : {FirstQuestions(true), FirstQuestions(false), SixelQuestions()})
    EXPECT_TRUE(q.ends_with("\x1b[c"));
  EXPECT_NE(FirstQuestions(false).find("a=q"), std::string::npos) << "the kitty query";
  // The cell size is asked for only when the argument is true.
  EXPECT_NE(FirstQuestions(true).find("\x1b[16t"), std::string::npos);
  EXPECT_EQ(FirstQuestions(false).find("\x1b[16t"), std::string::npos)
      << "the size report had the pixels";
}

// The mode guessed from the name and the raw replies go in; the last two fields are the mode
// expected out.
struct ChoiceCase {
  const char* name;
  TerminalGraphics by_name;
  TerminalColours colours_by_name;
  std::string replies;
  TerminalGraphics graphics;
  TerminalColours colours;
};
void PrintTo(const ChoiceCase& c, std::ostream* out) {
  *out << c.name;
}

class ModeChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ModeChoiceTest, AnswersOverrideTheName) {
  AnswerCollector collector;
  collector.Feed(GetParam().replies);
  // Filled in by hand, so that the choice is tested apart from the detection by environment.
  TerminalMode by_name;
  by_name.graphics = GetParam().by_name;
  by_name.colours = GetParam().colours_by_name;
  const TerminalMode mode = ChooseTerminalMode(by_name, collector.answers());
  EXPECT_EQ(mode.graphics, GetParam().graphics);
  EXPECT_EQ(mode.colours, GetParam().colours);
}

using G = TerminalGraphics;
using C = TerminalColours;
// A reply without attribute 4 takes away the sixels the name promised, while no reply at all
// leaves them. Kitty graphics win where both are offered. Colours follow the name unless the RGB
// capability raises them: losing sixels leaves true colour as it was.
INSTANTIATE_TEST_SUITE_P(
    Terminals, ModeChoiceTest,
    ::testing::Values(ChoiceCase{"XtermVt340CalledXterm", G::kSymbols, C::k256, kXtermFirstRound,
                                 G::kSixels, C::k256},
                      ChoiceCase{"KittyBeforeSixels", G::kSymbols, C::k256,
                                 "\x1b_Gi=31;OK\x1b\\\x1b[?62;4c", G::kKitty, C::k256},
                      ChoiceCase{"NoSixelsWhateverTheName", G::kSixels, C::kTrueColour,
                                 "\x1b[?62;22c", G::kSymbols, C::kTrueColour},
                      ChoiceCase{"SilentKeepsTheName", G::kSixels, C::k256, "", G::kSixels,
                                 C::k256},
                      ChoiceCase{"RgbMeansTrueColour", G::kSymbols, C::k256,
                                 "\x1bP1+r524742=38\x1b\\\x1b[?62c", G::kSymbols, C::kTrueColour}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::screens
