// The real demo asking its terminal what it draws, on a pseudo-terminal that
// plays the terminal: silent, slow, answering in pieces, or typed at while
// the questions are out.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "demo_words.h"
#include "process.h"
#include "program.h"

namespace screens_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test_support::ExitStatus;
using test_support::Program;
using Clock = std::chrono::steady_clock;

const std::string kAskAttributes = "\x1b[c";
const std::string kEnterAlternate = "\x1b[?1049h";
const std::string kSixelPicture = "\x1bP9;1q\"1;1;";
const std::string kSymbolPicture = "\x1b[?2026h\x1b[";  // a picture with cells in it
const std::string kStartPrompt = test_support::Words(demo_texts::kStartPrompt);
const std::string kClosingLines = test_support::ClosingLines("\r\n");

// The answers of a sixel terminal with 10 x 20 pixel cells that draws sixel
// pictures of up to 1000 x 1000 pixels.
const std::string kFirstRound = "\x1b[6;20;10t\x1b[?63;1;2;4;6;9;22c";
const std::string kSixelRound = "\x1b[?1;0;256S\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;22c";

std::size_t Count(const std::string& text, const std::string& part, std::size_t from) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part, from); at != std::string::npos;
       at = text.find(part, at + 1))
    ++n;
  return n;
}

class TerminalAnswersTest : public ::testing::Test {
 protected:
  // Starts the demo on a terminal of this size, named xterm, and waits for
  // the first questions after the start key.
  void StartDemo(unsigned short columns, unsigned short rows) {
    demo_ = std::make_unique<Program>(test_support::ProgramOptions{
        .argv = {LUMITRAX_BINARY},
        .env = test_support::TestEnvironment("xterm"),
        .directory = LUMITRAX_OBJECTS_DIR,
        .columns = columns,
        .rows = rows,
    });
    ASSERT_TRUE(demo_->ok());
    ASSERT_NE(demo_->ReadUntil(test_support::Words(demo_texts::kNamePrompt), 0, seconds(10)),
              std::string::npos);
    demo_->Type("torus.v10\r");
    prompt_ = demo_->ReadUntil(kStartPrompt, 0, seconds(10));
    ASSERT_NE(prompt_, std::string::npos) << demo_->output();
    demo_->Type(" ");
    asked_ = demo_->ReadUntil(kAskAttributes, prompt_, seconds(10));
    asked_at_ = Clock::now();
    ASSERT_NE(asked_, std::string::npos) << "no questions";
  }

  // Types bytes in pieces, a little apart, as a terminal's reply may come.
  void TypeInPieces(const std::vector<std::string>& pieces) {
    for (const std::string& piece : pieces) {
      demo_->Type(piece);
      std::this_thread::sleep_for(milliseconds(15));
    }
  }

  // Ends the run with a key; the demo must end as usual with nothing left
  // unread in the terminal.
  void EndWithAKey() {
    demo_->Type("q");
    EXPECT_EQ(demo_->WaitForExit(), ExitStatus::Code(0));
    EXPECT_NE(demo_->output().find(kClosingLines, asked_), std::string::npos);
    EXPECT_EQ(test_support::Visible(demo_->UnreadInput()), "");
  }

  std::unique_ptr<Program> demo_;
  std::size_t prompt_ = 0;
  std::size_t asked_ = 0;
  Clock::time_point asked_at_;
};

TEST_F(TerminalAnswersTest, ASilentTerminalGetsSymbolsWithinATenthOfASecond) {
  StartDemo(80, 24);
  const std::size_t entered = demo_->ReadUntil(kEnterAlternate, asked_, seconds(5));
  const auto waited = Clock::now() - asked_at_;
  ASSERT_NE(entered, std::string::npos);
  // 100 ms of patience; the rest is slack for a loaded machine.
  EXPECT_LT(waited, milliseconds(400));
  EXPECT_NE(demo_->ReadUntil(kSymbolPicture, entered, seconds(5)), std::string::npos);
  EXPECT_EQ(demo_->output().find(kSixelPicture, asked_), std::string::npos);
  EndWithAKey();
}

TEST_F(TerminalAnswersTest, AnswersSplitAcrossReadsGiveSixelsAtTheLargestScale) {
  StartDemo(200, 60);
  TypeInPieces({"\x1b[6;2", "0;10t\x1b[?63;1;", "2;4;6;9;22c"});
  ASSERT_NE(demo_->ReadUntil("\x1b[?2;1S", asked_, seconds(5)), std::string::npos)
      << "no sixel questions";
  TypeInPieces({"\x1b[?1;0;256S\x1b[?2;0;10", "00;1000S\x1b", "[?63;1;2;4;6;9;22c"});
  // 2000 x 1180 pixels fit four times the page, but the terminal draws no
  // sixel picture larger than 1000 x 1000: three times, centred.
  const std::size_t picture = demo_->ReadUntil(kSixelPicture + "960;720", asked_, seconds(5));
  ASSERT_NE(picture, std::string::npos) << test_support::Visible(demo_->output().substr(asked_));
  // (2000 - 960) / 2 / 10 = 52 columns, (1180 - 720) / 2 / 20 = 11 rows in.
  EXPECT_NE(demo_->output().find("\x1b[12;53H" + kSixelPicture, asked_), std::string::npos);
  EndWithAKey();
}

TEST_F(TerminalAnswersTest, TheBackgroundIsBlackWhileDrawingAndPutBackAsReported) {
  StartDemo(80, 24);
  demo_->Type("\x1b]11;rgb:ffff/ffff/dddd\x1b\\" + kFirstRound);
  const std::size_t entered = demo_->ReadUntil(kEnterAlternate, asked_, seconds(5));
  ASSERT_NE(entered, std::string::npos);
  const std::size_t black = demo_->output().find("\x1b]11;rgb:0000/0000/0000\x1b\\", entered);
  EXPECT_LT(black, demo_->ReadUntil(kSymbolPicture, entered, seconds(5))) << "black first";
  EndWithAKey();
  const std::string& out = demo_->output();
  const std::size_t put_back = out.find("\x1b]11;rgb:ffff/ffff/dddd\x1b\\", entered);
  ASSERT_NE(put_back, std::string::npos) << "the background stays black";
  EXPECT_LT(put_back, out.find(kClosingLines, entered));
  // Then reset, so that a terminal that takes the reset follows its theme.
  const std::size_t reset = out.find("\x1b]111\x1b\\", put_back);
  EXPECT_LT(reset, out.find(kClosingLines, entered)) << "no reset";
}

TEST_F(TerminalAnswersTest, ABackgroundThatIsNoColourIsNotWrittenBack) {
  StartDemo(80, 24);
  // Only what looks like a colour goes back to the terminal.
  demo_->Type("\x1b]11;rgb:1/2/3;4;5\x07" + kFirstRound);
  ASSERT_NE(demo_->ReadUntil(kEnterAlternate, asked_, seconds(5)), std::string::npos);
  EndWithAKey();
  EXPECT_EQ(demo_->output().find("rgb:1/2/3", asked_), std::string::npos);
  EXPECT_EQ(demo_->output().find("\x1b]11;rgb:0000", asked_), std::string::npos)
      << "black with nothing to put back";
}

TEST_F(TerminalAnswersTest, AKeyTypedBetweenTheAnswersEndsTheSpin) {
  StartDemo(80, 24);
  // An arrow key between two answers: it is kept whole and ends the spin after
  // its first frame; the answers around it are for nobody.
  TypeInPieces({"\x1b[6;20;10t", "\x1b[A", "\x1b[?63;1;2;22c"});
  EXPECT_EQ(demo_->WaitForExit(), ExitStatus::Code(0));
  EXPECT_EQ(Count(demo_->output(), kEnterAlternate, asked_), 1u);
  EXPECT_NE(demo_->output().find(kClosingLines, asked_), std::string::npos);
  EXPECT_EQ(test_support::Visible(demo_->UnreadInput()), "");
}

TEST_F(TerminalAnswersTest, AnswersOwedWhenTheSpinEndsAreNotLeftForTheShell) {
  StartDemo(80, 24);
  demo_->Type("q");  // ends the spin at once, before any answer
  const std::size_t left = demo_->ReadUntil("\x1b[?1049l", asked_, seconds(5));
  ASSERT_NE(left, std::string::npos);
  // The answers come while the demo closes its screen.
  demo_->Type(kFirstRound);
  EXPECT_EQ(demo_->WaitForExit(), ExitStatus::Code(0));
  EXPECT_NE(demo_->output().find(kClosingLines, left), std::string::npos);
  EXPECT_EQ(test_support::Visible(demo_->UnreadInput()), "");
}

TEST_F(TerminalAnswersTest, LateAnswersAreNeitherKeysNorLeftForTheShell) {
  StartDemo(80, 24);
  ASSERT_NE(demo_->ReadUntil(kSymbolPicture, asked_, seconds(5)), std::string::npos);
  // The answers come long after the patience ran out: in the middle of the
  // spin, which they must not end.
  TypeInPieces({kFirstRound, kSixelRound, "\x1b_Gi=31;OK\x1b\\"});
  demo_->Pump(milliseconds(300));
  const std::size_t after = demo_->output().size();
  EXPECT_NE(demo_->ReadUntil(kSymbolPicture, after, seconds(5)), std::string::npos)
      << "the spin ended on an answer";
  EXPECT_EQ(demo_->output().find(kSixelPicture, asked_), std::string::npos)
      << "the mode changed after it was set";
  EndWithAKey();
}

// A reply as a broken or hostile terminal might send it: its bytes, sent in
// pieces of `piece` bytes `apart` apart (0: all at once).
struct ReplyShape {
  const char* name;
  std::string bytes;
  std::size_t piece = 0;
  milliseconds apart{0};
};
void PrintTo(const ReplyShape& shape, std::ostream* out) {
  *out << shape.name;
}

std::string Repeated(std::size_t count, char c) {
  return std::string(count, c);
}

class ReplyShapeTest : public TerminalAnswersTest,
                       public ::testing::WithParamInterface<ReplyShape> {
 protected:
  void Send(const ReplyShape& shape) {
    if (shape.piece == 0) {
      demo_->Type(shape.bytes);
      return;
    }
    for (std::size_t at = 0; at < shape.bytes.size(); at += shape.piece) {
      demo_->Type(shape.bytes.substr(at, shape.piece));
      demo_->Pump(shape.apart);
    }
  }
};

// Whatever the reply, the spin goes on, the quit key ends it at once, and
// nothing of the reply is left for the shell.
TEST_P(ReplyShapeTest, IsNeitherAKeyNorLeftForTheShell) {
  StartDemo(80, 24);
  Send(GetParam());
  // Past the pause that ends a reply cut short.
  demo_->Pump(milliseconds(400));
  ASSERT_TRUE(demo_->Running()) << "the reply ended the spin";
  const std::size_t after = demo_->output().size();
  EXPECT_NE(demo_->ReadUntil(kSymbolPicture, after, seconds(5)), std::string::npos)
      << "no picture after the reply";
  const auto typed = Clock::now();
  demo_->Type("q");
  EXPECT_EQ(demo_->WaitForExit(), ExitStatus::Code(0));
  EXPECT_LT(Clock::now() - typed, seconds(3)) << "the quit key waited";
  EXPECT_NE(demo_->output().find(kClosingLines, asked_), std::string::npos);
  EXPECT_EQ(demo_->Settings().c_lflag, demo_->settings_before().c_lflag) << "left raw";
  EXPECT_EQ(test_support::Visible(demo_->UnreadInput()), "");
}

const std::string kAttributes = "\x1b[?64;1;2;6;22c";

INSTANTIATE_TEST_SUITE_P(
    Shapes, ReplyShapeTest,
    ::testing::Values(
        ReplyShape{"WholeAnswers", "\x1b]11;rgb:0/0/0\x1b\\" + kAttributes},
        ReplyShape{"CutAttributes", "\x1b[?64;"}, ReplyShape{"CutColour", "\x1b]11;rgb:ffff/ff"},
        ReplyShape{"AttributesInsideAColour", "\x1b]11;rgb:\x1b[?64;1c"},
        ReplyShape{"ColourInsideAColour", "\x1b]11;\x1b]11;rgb:0/0/0\x1b\\" + kAttributes},
        ReplyShape{"NegativeCellSize", "\x1b[6;-5;-5t" + kAttributes},
        ReplyShape{"LargestNumbers",
                   "\x1b[6;2147483647;2147483647t\x1b[4;2147483647;2147483647t"
                   "\x1b[6;99999999999999999999;1t" +
                       kAttributes},
        ReplyShape{"EightBitAttributes", "\x9b?64;1;2c"},
        ReplyShape{"EightBitColour",
                   "\x9d"
                   "11;rgb:0/0/0\x9c\x9b?64;1c"},
        ReplyShape{"OtherEightBitControls", "\x84\x85\x8e"},
        ReplyShape{"AttributesAByteEvery80ms", kAttributes, 1, milliseconds(80)},
        ReplyShape{"ColourInPieces", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\" + kAttributes, 3,
                   milliseconds(30)},
        ReplyShape{"HugeColour", "\x1b]11;" + Repeated(256 * 1024, 'f') + "\x1b\\"},
        ReplyShape{"MebibyteColour", "\x1b]11;" + Repeated(1024 * 1024, 'f') + "\x1b\\"},
        ReplyShape{"HugeCapability", "\x1bP1+r" + Repeated(100 * 1000, '5') + "\x1b\\"},
        ReplyShape{"HugeAttributes", "\x1b[?" + Repeated(64 * 1024, '4') + "c"},
        ReplyShape{"StrayTerminator", "\x1b\\"},
        ReplyShape{"UnendedRequestReply", "\x1bP1$r0;48:2::1:2:3m"},
        ReplyShape{"CancelledString", "\x1bP1$r\x18"},
        ReplyShape{"ModeReport", "\x1b[?1049;2$y\x1b[?2026;0$y"},
        ReplyShape{"SecondaryAttributes", "\x1b[>41;379;0c\x1b[>84;0;0c"},
        ReplyShape{"KittyRefusal", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\"},
        ReplyShape{"TitleWithUtf8", "\x1b]l\xe2\x9c\x93 \xe2\x9c\x93\x1b\\"},
        ReplyShape{"ColourEndedByBell", "\x1b]11;rgb:1/2/3\x07"},
        ReplyShape{"VersionReply", "\x1bP>|XTerm(379)\x1b\\"},
        ReplyShape{"CursorPositionAfterAMarker", "\x1b[?12;40R"},
        ReplyShape{"AttributesTwice", kAttributes + kAttributes}),
    [](const auto& info) { return std::string(info.param.name); });

// A demo that is late to read (a slow frame, a loaded machine) finds the
// rest of a reply already waiting long after its first byte: that is no gap
// in the reply, and its first byte is no key.
TEST_F(TerminalAnswersTest, AReplyReadLateIsStillAReply) {
  StartDemo(80, 24);
  ASSERT_NE(demo_->ReadUntil(kSymbolPicture, asked_, seconds(5)), std::string::npos);
  demo_->Type(kAttributes.substr(0, 1));
  demo_->Pump(milliseconds(100));  // read by the frame loop
  ASSERT_EQ(kill(demo_->pid(), SIGSTOP), 0);
  demo_->Type(kAttributes.substr(1));
  std::this_thread::sleep_for(milliseconds(400));  // twice the gap that ends a sequence
  ASSERT_EQ(kill(demo_->pid(), SIGCONT), 0);
  demo_->Pump(milliseconds(300));
  const std::size_t after = demo_->output().size();
  EXPECT_NE(demo_->ReadUntil(kSymbolPicture, after, seconds(5)), std::string::npos)
      << "no picture after the late reply";
  EXPECT_EQ(demo_->output().find(kClosingLines, asked_), std::string::npos)
      << "the late reply ended the spin";
  EndWithAKey();
}

// The quit key comes at once; the answers come late, while the demo closes
// its screen or before: all of them are read, none is left for the shell.
class LateReplyTest : public TerminalAnswersTest, public ::testing::WithParamInterface<int> {};

TEST_P(LateReplyTest, IsReadBeforeTheDemoEnds) {
  StartDemo(80, 24);
  demo_->Pump(milliseconds(50));
  demo_->Type("q");
  std::this_thread::sleep_until(asked_at_ + milliseconds(GetParam()));
  demo_->Type("\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1bP1$r0;48:2::1:2:3m\x1b\\" + kAttributes);
  EXPECT_EQ(demo_->WaitForExit(), ExitStatus::Code(0));
  EXPECT_EQ(test_support::Visible(demo_->UnreadInput()), "");
}

INSTANTIATE_TEST_SUITE_P(Delays, LateReplyTest, ::testing::Values(0, 100, 250, 500, 1000),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });

}  // namespace
}  // namespace screens_test
