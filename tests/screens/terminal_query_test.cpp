// What a terminal answers to the screen's questions, told apart from keys in
// whatever pieces it arrives, and the drawing mode it then gets.
#include "platform/screens/terminal_query.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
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
// Closes the second round: the reply opening with 1 carries the 1024 colour registers, the one
// opening with 2 the 1000 by 1000 sixel area, and the attributes at the end let the collector
// count the round as done.
const std::string kXtermSixelRound = "\x1b[?1;0;1024S\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9c";

// Bytes as they arrive: each chunk fed whole, a gap (EndGap) after each
// chunk but the last unless gap_at_end.
struct SortCase {
  const char* name;
  std::vector<std::string> chunks;
  bool gap_at_end;
  // A last piece reading "open" means that the sorter still holds bytes it can't settle yet.
  std::string pieces;  // "K:bytes" or "R:bytes" or "C:bytes" (a cut reply), "|" between
};
// Makes bytes fit for a failure message: printable ASCII stays as it is and every other byte
// becomes \xNN, so a failing test doesn't send live escape sequences to the terminal it runs in.
std::string Shown(const std::string& bytes) {
  std::string shown;
  for (const char c : bytes) {
    // Plain char may be signed. Without the cast 0x9b could turn negative and be printed as more
    // than two hex digits.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      shown += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      shown += hex;
    }
  }
  return shown;
}

// GoogleTest finds this by argument lookup and prints the case's name where it would otherwise
// dump the struct's bytes.
void PrintTo(const SortCase& c, std::ostream* out) {
  *out << c.name;
}

// Runs the chunks through one sorter and folds its pieces into a single string to compare. Nothing
// is taken until all chunks are fed, so the sorter must also queue its pieces in order of arrival.
std::string Sorted(const std::vector<std::string>& chunks, bool gap_at_end) {
  InputSorter sorter;
  std::string out;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    // One byte at a time, as a slow terminal might send them.
    for (const char c : chunks[i]) sorter.Feed(static_cast<unsigned char>(c));
    // A gap tells the sorter that no more bytes came for a while, which settles what is ambiguous:
    // a lone ESC stays "open" without it and becomes the key "K:\x1b" with it.
    if (i + 1 < chunks.size() || gap_at_end) sorter.EndGap();
  }
  while (sorter.HasPiece()) {
    const InputPiece piece = sorter.TakePiece();
    if (!out.empty()) out += '|';
    // The cut flag is looked at only for replies; a key is shown as "K:" whatever the flag says.
    out += piece.kind == PieceKind::kKey ? "K:" : piece.cut ? "C:" : "R:";
    out += piece.bytes;
  }
  // Asked only after the queue is drained, since bytes still being collected are not a piece yet.
  if (sorter.Open()) out += out.empty() ? "open" : "|open";
  return out;
}

class InputSorterTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(InputSorterTest, TellsRepliesFromKeys) {
  EXPECT_EQ(Sorted(GetParam().chunks, GetParam().gap_at_end), GetParam().pieces);
}

// Some literals are split, as in "\x9b" "A", because a hex escape takes in every hex digit that
// follows and the A would become part of the number. In CutAttributesThenAKey the two chunks
// matter: q could itself be the final byte of a control sequence, so it is the gap after
// "\x1b[?64;" that closes the reply as cut and leaves q as a key.
INSTANTIATE_TEST_SUITE_P(
    Bytes, InputSorterTest,
    ::testing::Values(
        SortCase{"Letters", {"qx"}, false, "K:q|K:x"},
        SortCase{"ArrowKey", {"\x1b[Aq"}, false, "K:\x1b[A|K:q"},
        SortCase{"FunctionKey", {"\x1b[15~"}, false, "K:\x1b[15~"},
        SortCase{"ControlArrow", {"\x1b[1;5C"}, false, "K:\x1b[1;5C"},
        SortCase{"KeypadFunctionKey", {"\x1bOP"}, false, "K:\x1bOP"},
        SortCase{"LinuxConsoleF1", {"\x1b[[A"}, false, "K:\x1b[[A"},
        SortCase{"EightBitArrow",
                 {"\x9b"
                  "A"},
                 false,
                 "K:\x9b"
                 "A"},
        SortCase{"AltWithKey", {"\x1bq"}, false, "K:\x1bq"},
        SortCase{"AltWithEnter", {"\x1b\r"}, false, "K:\x1b\r"},
        SortCase{"EscapeTwice", {"\x1b\x1b"}, true, "K:\x1b|K:\x1b"},
        SortCase{"EscapeAloneMayGrow", {"\x1b"}, false, "open"},
        SortCase{"EscapeAloneAtAGap", {"\x1b"}, true, "K:\x1b"},
        SortCase{"AltWithBracketAtAGap", {"\x1b["}, true, "K:\x1b["},
        SortCase{"Utf8Character", {"\xc3\xa9q"}, false, "K:\xc3\xa9|K:q"},
        SortCase{"Utf8CutShort", {"\xe2\x82q"}, false, "K:\xe2\x82|K:q"},
        SortCase{"DeviceAttributes", {"\x1b[?62;4cq"}, false, "R:\x1b[?62;4c|K:q"},
        SortCase{"EightBitAttributes", {"\x9b?64;1cq"}, false, "R:\x9b?64;1c|K:q"},
        SortCase{"SecondaryAttributes", {"\x1b[>41;379;0c"}, false, "R:\x1b[>41;379;0c"},
        SortCase{"ModeReport", {"\x1b[?1049;2$y"}, false, "R:\x1b[?1049;2$y"},
        SortCase{"CellSize", {"\x1b[6;20;10t"}, false, "R:\x1b[6;20;10t"},
        SortCase{"NegativeCellSize", {"\x1b[6;-5;-5t"}, false, "R:\x1b[6;-5;-5t"},
        SortCase{"GraphicsAttributes", {"\x1b[?2;0;1000;1000S"}, false, "R:\x1b[?2;0;1000;1000S"},
        SortCase{"KittyReply", {"\x1b_Gi=31;OK\x1b\\"}, false, "R:\x1b_Gi=31;OK\x1b\\"},
        SortCase{"ColourEndedByBell", {"\x1b]11;rgb:0/0/0\x07"}, false, "R:\x1b]11;rgb:0/0/0\x07"},
        SortCase{"EightBitColourReply",
                 {"\x9d"
                  "11;rgb:0/0/0\x9c"},
                 false,
                 "R:\x9d"
                 "11;rgb:0/0/0\x9c"},
        SortCase{"Utf8InAStringIsNoTerminator",
                 {"\x1b]l\xe2\x9c\x93\x1b\\"},
                 false,
                 "R:\x1b]l\xe2\x9c\x93\x1b\\"},
        SortCase{
            "CapabilityReply", {"\x1bP1+r524742=38\x1b\\"}, false, "R:\x1bP1+r524742=38\x1b\\"},
        SortCase{"StrayStringTerminator", {"\x1b\\q"}, false, "C:\x1b\\|K:q"},
        SortCase{"StringNotEndedYet", {"\x1b_Gi=31;O"}, false, "open"},
        SortCase{"CutAttributesThenAKey", {"\x1b[?64;", "q"}, false, "C:\x1b[?64;|K:q"},
        SortCase{"CutColourThenAKey", {"\x1b]11;rgb:ff", "q"}, false, "C:\x1b]11;rgb:ff|K:q"},
        SortCase{"AttributesInsideAColour",
                 {"\x1b]11;rgb:\x1b[?64;1c"},
                 false,
                 "C:\x1b]11;rgb:|R:\x1b[?64;1c"},
        SortCase{"ColourInsideAColour",
                 {"\x1b]11;\x1b]11;rgb:0/0/0\x1b\\"},
                 false,
                 "C:\x1b]11;|R:\x1b]11;rgb:0/0/0\x1b\\"},
        SortCase{"ArrowInsideACutString", {"\x1b]11;rgb\x1b[A"}, false, "C:\x1b]11;rgb|K:\x1b[A"},
        SortCase{"CancelledString", {"\x1bP$q\x18q"}, false, "C:\x1bP$q|K:q"},
        SortCase{"EnterInsideACutSequence", {"\x1b[?6\r"}, false, "C:\x1b[?6|K:\r"},
        SortCase{"OtherEightBitControl", {"\x85q"}, false, "C:\x85|K:q"}),
    [](const auto& info) { return std::string(info.param.name); });

// Three things are checked on one oversized reply: it comes out as a single piece, its kept bytes
// stop exactly at the bound, and its terminator is still recognised, so the q behind it is a key
// and not more of the colour text.
TEST(InputSorterTest, AHugeReplyIsKeptInPartAndSkippedToItsEnd) {
  InputSorter sorter;
  sorter.Feed("\x1b]11;");
  // The introducer alone is enough to be in a reply; the terminator has not been fed yet.
  EXPECT_TRUE(sorter.InReply());
  for (int i = 0; i < 256 * 1024; ++i) sorter.Feed('f');
  sorter.Feed("\x1b\\q");
  ASSERT_TRUE(sorter.HasPiece());
  const InputPiece reply = sorter.TakePiece();
  EXPECT_EQ(reply.kind, PieceKind::kReply);
  // Cut marks a reply that lost bytes even though its terminator did arrive.
  EXPECT_TRUE(reply.cut);
  EXPECT_EQ(reply.bytes.size(), kMaxReplyBytes);
  ASSERT_TRUE(sorter.HasPiece());
  EXPECT_EQ(sorter.TakePiece().bytes, "q");
  EXPECT_FALSE(sorter.HasPiece());
}

// Any bytes at all, in any pieces: keys stay short and never hold what only
// a reply sends, replies are kept within their bound, and nothing is made up.
TEST(InputSorterTest, RandomBytesGiveOnlyKeysThatAKeyboardSends) {
  // Mostly bytes that open, continue or end sequences, in their 7-bit and 8-bit forms, with parts
  // of UTF-8 characters between. ESC stands three times so that sequences start more often than an
  // even draw would allow.
  const std::string alphabet =
      "\x1b\x1b\x1b[[]]PP_^X\\O?>?;;;$ 0123456789cctSyqA~u\x07\x18\x9b\x9c\x9d\x90\x8f"
      "\xc3\xa9\xe2\x80\x9c\r";
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;  // wraps: unsigned
    // The low bits of a generator that wraps at a power of two repeat after short periods, so they
    // are dropped before the callers take a remainder.
    return seed >> 8;
  };
  InputSorter sorter;
  std::size_t fed = 0, taken = 0;
  for (int i = 0; i < 200000; ++i) {
    sorter.Feed(static_cast<unsigned char>(alphabet[next() % alphabet.size()]));
    ++fed;
    // On average one gap in fifty bytes, so that some sequences are cut short and others run to
    // their end.
    if (next() % 50 == 0) sorter.EndGap();
    // Drained after every byte, so that the limit on unread pieces, which has its own test below,
    // plays no part here.
    while (sorter.HasPiece()) {
      const InputPiece piece = sorter.TakePiece();
      ASSERT_FALSE(piece.bytes.empty());
      taken += piece.bytes.size();
      if (piece.kind == PieceKind::kReply) {
        EXPECT_LE(piece.bytes.size(), kMaxReplyBytes);
        continue;
      }
      EXPECT_LE(piece.bytes.size(), 17u) << Shown(piece.bytes);
      // The search starts at index 1 because a key may begin with ESC. A second ESC has to start a
      // new piece.
      EXPECT_EQ(piece.bytes.find('\x1b', 1), std::string::npos) << "ESC inside a key";
      // Alt with '[', ']', 'P' ... at a gap is a key of two bytes.
      if (piece.bytes.size() > 2) {
        EXPECT_FALSE(piece.bytes.starts_with("\x1b[?") || piece.bytes.starts_with("\x1b[>") ||
                     piece.bytes.starts_with("\x1b]") || piece.bytes.starts_with("\x1bP") ||
                     piece.bytes.starts_with("\x9b?") || piece.bytes.starts_with("\x9d"))
            << "a reply taken for a key: " << Shown(piece.bytes);
      }
    }
  }
  // At most, not equal: bytes may be dropped, such as the \x18 that cancels a string or the excess
  // of a long reply, and some may still be held when the loop ends. More bytes out than in would
  // mean that some were invented.
  EXPECT_LE(taken, fed);
}

// Each x is a key of its own, so 1048576 pieces would queue up if the sorter kept them all. The
// test leaves the exact limit open and only asks that it lies above 1000 and below 65536 pieces.
TEST(InputSorterTest, AFloodNobodyReadsIsCut) {
  InputSorter sorter;
  for (int i = 0; i < 1 << 20; ++i) sorter.Feed('x');
  int pieces = 0;
  while (sorter.HasPiece()) {
    sorter.TakePiece();
    ++pieces;
  }
  EXPECT_GT(pieces, 1000);
  EXPECT_LT(pieces, 1 << 16);
}

TEST(AnswerTest, ReadsWhatXtermSays) {
  AnswerCollector collector;
  // Feed returns how many rounds are complete so far, counting over all calls: the attributes
  // reply ends each round, so the second call gives 2.
  EXPECT_EQ(collector.Feed(kXtermFirstRound), 1);
  EXPECT_EQ(collector.Feed(kXtermSixelRound), 2);
  const TerminalAnswers& a = collector.answers();
  EXPECT_TRUE(a.answered);
  EXPECT_TRUE(a.sixels);
  EXPECT_FALSE(a.kitty);
  EXPECT_EQ(a.background, "rgb:ffff/ffff/ffff");
  // Size replies name the height first: "6;20;10t" is a cell 20 high and 10 wide, and "4;480;640t"
  // an area 480 high and 640 wide.
  EXPECT_EQ(a.cell_width, 10);
  EXPECT_EQ(a.cell_height, 20);
  EXPECT_EQ(a.area_width, 640);
  EXPECT_EQ(a.area_height, 480);
  EXPECT_EQ(a.colour_registers, 1024);
  EXPECT_EQ(a.sixel_width, 1000);
  EXPECT_EQ(a.sixel_height, 1000);
  // No byte of a reply may leak out as if it had been typed.
  EXPECT_EQ(collector.TakeKeys(), "");
}

TEST(AnswerTest, TheSameAnswersByteByByte) {
  AnswerCollector collector;
  int rounds = 0;
  // Only the count from the last byte is kept. Feed must carry a half-read reply from call to
  // call, and the end of a call must not act as a gap.
  for (char c : kXtermFirstRound + kXtermSixelRound) rounds = collector.Feed(std::string(1, c));
  EXPECT_EQ(rounds, 2);
  EXPECT_TRUE(collector.answers().sixels);
  EXPECT_EQ(collector.answers().sixel_width, 1000);
  EXPECT_EQ(collector.TakeKeys(), "");
}

// The cell height is split between two calls, "2" and then "0", and must still be read as 20. The
// keys around the replies come out joined, with the arrow's three bytes intact between b and c.
TEST(AnswerTest, KeysAmongTheAnswersStayInOrder) {
  AnswerCollector collector;
  collector.Feed("a\x1b[6;2");
  collector.Feed("0;10tb\x1b[A");
  collector.Feed("c\x1b[?1;2c");
  EXPECT_TRUE(collector.answers().answered);
  EXPECT_FALSE(collector.answers().sixels) << "attribute 4 only after the first number";
  EXPECT_EQ(collector.answers().cell_height, 20);
  EXPECT_EQ(collector.TakeKeys(), "ab\x1b[Ac");
}

TEST(AnswerTest, AnEscapeStillOpenAtTheDeadlineWasTyped) {
  AnswerCollector collector;
  // The x is settled, but the ESC could still begin a reply, and no attributes have arrived, so no
  // round is complete.
  EXPECT_EQ(collector.Feed("x\x1b"), 0);
  // Taking the keys settles the open ESC as a key; otherwise an Escape pressed during the
  // questions would be lost.
  EXPECT_EQ(collector.TakeKeys(), "x\x1b");
}

// A reply to the kitty query is not enough by itself: the text after the semicolon must be OK, and
// an error text leaves kitty false.
TEST(AnswerTest, KittySaysOk) {
  AnswerCollector collector;
  collector.Feed("\x1b_Gi=31;OK\x1b\\\x1b[?62;c");
  EXPECT_TRUE(collector.answers().kitty);
  AnswerCollector refused;
  refused.Feed("\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;c");
  EXPECT_FALSE(refused.answers().kitty);
}

// Both replies name the same capability, and only the digit after the P tells them apart: 1 for
// known, 0 for unknown.
TEST(AnswerTest, DirectColourByTheRgbCapability) {
  AnswerCollector collector;
  collector.Feed("\x1bP1+r524742=38\x1b\\\x1b[?62;c");
  EXPECT_TRUE(collector.answers().direct_colour);
  AnswerCollector unknown;
  unknown.Feed("\x1bP0+r524742\x1b\\\x1b[?62;c");
  EXPECT_FALSE(unknown.answers().direct_colour);
}

// The reply must hold 48 as a whole parameter followed by 2 for a direct colour or by 5 for a
// palette index, with colons or semicolons between. The row with 148 guards against a plain text
// search, which would find "48;5;16" inside it.
TEST(AnswerTest, DirectColourByAColourReadBack) {
  struct {
    const char* reply;
    bool direct;
    bool palette = false;  // it kept an index of its palette instead
  } const cases[] = {
      {"\x1bP1$r0;48:2::1:2:3m\x1b\\", true},  // xterm
      {"\x1bP1$r0;48:2:1:2:3m\x1b\\", true},
      {"\x1bP1$r48;2;1;2;3m\x1b\\", true},
      {"\x1bP1$r0;48;5;16m\x1b\\", false, true},  // a palette's nearest colour
      {"\x1bP1$r0;48:5:16m\x1b\\", false, true},  // xterm without direct colours
      {"\x1bP1$r48;5;16m\x1b\\", false, true},
      {"\x1bP1$r0;148;5;16m\x1b\\", false},
      {"\x1bP0$r\x1b\\", false},  // not understood
  };
  for (const auto& c : cases) {
    AnswerCollector collector;
    collector.Feed(std::string(c.reply) + "\x1b[?62c");
    // The + 1 skips the leading ESC, so that the message doesn't start a control string on the
    // terminal showing it.
    EXPECT_EQ(collector.answers().direct_colour, c.direct) << c.reply + 1;
    EXPECT_EQ(collector.answers().palette_colour, c.palette) << c.reply + 1;
  }
}

// One number out of bounds voids the whole size reply: "6;0;10t" and "6;1025;10t" both have a good
// width of 10, yet cell_width stays 0. A cell may measure up to 1024 and the area up to 65535 each
// way, and the second collector shows that both limits are themselves allowed.
TEST(AnswerTest, NumbersOutOfBoundsAreNotSaid) {
  AnswerCollector collector;
  collector.Feed("\x1b[6;2147483647;2147483647t\x1b[4;99999999999;-5t");
  // 4294967296 is 2 to the 32nd, one more than 32 bits can hold, so it has to be refused without
  // wrapping around.
  collector.Feed("\x1b[6;-5;-5t\x1b[?2;0;4294967296;70000S\x1b[?1;0;0S\x1b[6;0;10t");
  collector.Feed("\x1b[6;1025;10t\x1b[?62c");
  const TerminalAnswers& a = collector.answers();
  EXPECT_TRUE(a.answered);
  EXPECT_EQ(a.cell_width, 0);
  EXPECT_EQ(a.cell_height, 0);
  EXPECT_EQ(a.area_width, 0);
  EXPECT_EQ(a.area_height, 0);
  EXPECT_EQ(a.sixel_width, 0);
  EXPECT_EQ(a.colour_registers, 0);
  AnswerCollector largest;
  largest.Feed("\x1b[6;1024;1024t\x1b[4;65535;65535t\x1b[?62c");
  EXPECT_EQ(largest.answers().cell_width, 1024);
  EXPECT_EQ(largest.answers().area_height, 65535);
}

TEST(AnswerTest, EightBitAnswersAndCutOnes) {
  AnswerCollector collector;
  // The literal is split after \x9d, or the digits 11 would be read as part of the hex escape.
  EXPECT_EQ(collector.Feed("\x9d"
                           "11;rgb:1/2/3\x9c\x9b?64;4c"),
            1);
  EXPECT_TRUE(collector.answers().sixels);
  EXPECT_EQ(collector.answers().background, "rgb:1/2/3");
  // A reply too long to keep is no answer, however it ends.
  AnswerCollector huge;
  // The prefix and kMaxReplyBytes digits together exceed the bound, so the sorter hands this reply
  // over as cut although it is properly ended.
  huge.Feed("\x1b]11;rgb:" + std::string(kMaxReplyBytes, '1') + "\x1b\\\x1b[?62c");
  EXPECT_EQ(huge.answers().background, "");
  EXPECT_EQ(huge.TakeKeys(), "");
}

// A flag from the environment wins over the name: with the second argument set even "screen" is
// tmux. The name counts only when both flags are false, and a longer name such as
// "screen.xterm-256color" still matches by its beginning.
TEST(MultiplexerTest, ByTheEnvironmentThenTheName) {
  EXPECT_EQ(MultiplexerOf("xterm", true, false), Multiplexer::kTmux);
  EXPECT_EQ(MultiplexerOf("screen", true, false), Multiplexer::kTmux);
  EXPECT_EQ(MultiplexerOf("xterm-256color", false, true), Multiplexer::kScreen);
  EXPECT_EQ(MultiplexerOf("tmux-256color", false, false), Multiplexer::kTmux);
  EXPECT_EQ(MultiplexerOf("screen.xterm-256color", false, false), Multiplexer::kScreen);
  EXPECT_EQ(MultiplexerOf("xterm", false, false), Multiplexer::kNone);
}

TEST(QuestionsTest, InsideAMultiplexerOnlyTheAttributes) {
  for (const Multiplexer m : {Multiplexer::kTmux, Multiplexer::kScreen}) {
    // Compared as a whole, so that no other question can slip in, whatever the first argument is.
    EXPECT_EQ(FirstQuestions(true, m), "\x1b[c");
    EXPECT_EQ(FirstQuestions(false, m), "\x1b[c");
  }
  EXPECT_NE(FirstQuestions(false).find("\x1bP$qm\x1b\\"), std::string::npos)
      << "a direct colour read back";
  // Reading a colour back means setting it first; without the reset, later text would keep it.
  EXPECT_NE(FirstQuestions(false).find("\x1b[0m"), std::string::npos) << "and reset";
}

// The attributes must be asked last, because their reply is what ends a round in the collector. A
// question placed after them would be answered when the round already counts as complete.
TEST(QuestionsTest, EndWithTheAttributesAsTheSentinel) {
  for (const std::string& q : {FirstQuestions(true), FirstQuestions(false), SixelQuestions()})
    EXPECT_TRUE(q.ends_with("\x1b[c"));
  EXPECT_NE(FirstQuestions(false).find("a=q"), std::string::npos) << "the kitty query";
  EXPECT_NE(FirstQuestions(true).find("\x1b[16t"), std::string::npos);
  EXPECT_EQ(FirstQuestions(false).find("\x1b[16t"), std::string::npos)
      << "the size report had the pixels";
}

// The mode guessed from the name and the raw replies go in; the last two fields are the mode
// expected out.
struct ChoiceCase {
  const char* name;
  Multiplexer multiplexer;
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
  // No reply sets the multiplexer, so it is written into the answers by hand before
  // ChooseTerminalMode reads them.
  collector.answers().multiplexer = GetParam().multiplexer;
  collector.Feed(GetParam().replies);
  TerminalMode by_name;
  by_name.graphics = GetParam().by_name;
  by_name.colours = GetParam().colours_by_name;
  const TerminalMode mode = ChooseTerminalMode(by_name, collector.answers());
  EXPECT_EQ(mode.graphics, GetParam().graphics);
  EXPECT_EQ(mode.colours, GetParam().colours);
}

using G = TerminalGraphics;
using C = TerminalColours;
// Graphics and colours are decided apart. In XtermVt340CalledXterm attribute 4 lifts symbols to
// sixels, but no reply speaks of colours, so k256 stays. An answer without 4 also takes sixels
// away, while an empty answer leaves the name's guess alone. Colours move both ways: a direct
// colour raises k256 to true colour, and a palette index lowers true colour to k256. Inside tmux,
// kitty graphics known only by name fall back to symbols.
INSTANTIATE_TEST_SUITE_P(
    Terminals, ModeChoiceTest,
    ::testing::Values(ChoiceCase{"XtermVt340CalledXterm", Multiplexer::kNone, G::kSymbols, C::k256,
                                 kXtermFirstRound, G::kSixels, C::k256},
                      ChoiceCase{"KittyBeforeSixels", Multiplexer::kNone, G::kSymbols, C::k256,
                                 "\x1b_Gi=31;OK\x1b\\\x1b[?62;4c", G::kKitty, C::k256},
                      ChoiceCase{"NoSixelsWhateverTheName", Multiplexer::kNone, G::kSixels,
                                 C::kTrueColour, "\x1b[?62;22c", G::kSymbols, C::kTrueColour},
                      ChoiceCase{"SilentKeepsTheName", Multiplexer::kNone, G::kSixels, C::k256, "",
                                 G::kSixels, C::k256},
                      ChoiceCase{"RgbMeansTrueColour", Multiplexer::kNone, G::kSymbols, C::k256,
                                 "\x1bP1+r524742=38\x1b\\\x1b[?62c", G::kSymbols, C::kTrueColour},
                      ChoiceCase{"XtermKeepsADirectColour", Multiplexer::kNone, G::kSymbols,
                                 C::k256, "\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?64;1;2;22c",
                                 G::kSymbols, C::kTrueColour},
                      ChoiceCase{"XtermKeepingOnlyItsPalette", Multiplexer::kNone, G::kSymbols,
                                 C::kTrueColour, "\x1bP1$r0;48:5:16m\x1b\\\x1b[?64;1;2;22c",
                                 G::kSymbols, C::k256},
                      ChoiceCase{"TmuxInsideKitty", Multiplexer::kTmux, G::kKitty, C::kTrueColour,
                                 "\x1b[?1;2c", G::kSymbols, C::kTrueColour},
                      ChoiceCase{"TmuxPassingSixels", Multiplexer::kTmux, G::kSymbols, C::k256,
                                 "\x1b[?62;4c", G::kSixels, C::k256},
                      ChoiceCase{"ScreenKeepsItsColours", Multiplexer::kScreen, G::kSixels, C::k16,
                                 "\x1b[?1;2c", G::kSymbols, C::k16}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::screens
