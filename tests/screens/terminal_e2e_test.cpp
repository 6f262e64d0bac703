// The demo's pictures in a terminal, end to end: the real program on a
// pseudo-terminal without any display.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "demo_words.h"
#include "process.h"
#include "program.h"

namespace window_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test_support::ExitStatus;
using test_support::Program;

// Runs the demo on a pseudo-terminal and judges it by the bytes it writes. StartDemo answers the
// two prompts and notes where the second one stood; each test then looks for escape sequences from
// a remembered offset in the growing output, so that a match can only come from the step under
// test. The order of these offsets shows whether the screen was entered, drawn on and restored in
// the right sequence. Cursor moves are parsed to find where on the screen the pictures lie.
const std::string kEnterAlternate = "\x1b[?1049h";
const std::string kLeaveAlternate = "\x1b[?1049l";
const std::string kHideCursor = "\x1b[?25l";
const std::string kShowCursor = "\x1b[?25h";
const std::string kPictureStart = "\x1b[?2026h";
const std::string kStartPrompt = test_support::Words(demo_texts::kStartPrompt);
// On the terminal, each line ends in a carriage return and a line feed.
const std::string kClosingLines = test_support::ClosingLines("\r\n");

std::size_t Count(const std::string& text, const std::string& part, std::size_t from = 0) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part, from); at != std::string::npos;
       at = text.find(part, at + 1))
    ++n;
  return n;
}

// Where the pictures since `from` put the cursor: the smallest and largest
// row and column (from 1).
struct CursorSpread {
  // Starts with the smallest above any real position and the largest below, so the first move sets
  // both. With no move at all the middle stays at 2^29, which fails the tests' check of the middle
  // column.
  int rows[2] = {1 << 30, 0}, columns[2] = {1 << 30, 0};
  double MiddleColumn() const { return (columns[0] + columns[1]) / 2.0; }
};
CursorSpread SpreadOfCursor(const std::string& out, std::size_t from) {
  CursorSpread spread;
  for (std::size_t at = out.find("\x1b[", from); at != std::string::npos;
       at = out.find("\x1b[", at + 2)) {
    int row = 0, column = 0;
    char end = 0;
    // Takes only moves with both numbers: "12;53H" gives 12, 53 and H. "2J" and "?2026h" yield too
    // few values, and the colour "38;2;..." yields three but ends in a semicolon. A sequence cut
    // off at the end of the output is skipped too.
    if (std::sscanf(out.c_str() + at + 2, "%d;%d%c", &row, &column, &end) != 3 || end != 'H')
      continue;
    spread.rows[0] = std::min(spread.rows[0], row), spread.rows[1] = std::max(spread.rows[1], row);
    spread.columns[0] = std::min(spread.columns[0], column);
    spread.columns[1] = std::max(spread.columns[1], column);
  }
  return spread;
}

class DemoTerminalTest : public ::testing::Test {
 protected:
  // A true-colour terminal of 80 x 24 cells, no display.
  void StartDemo(bool as_job = false) {
    std::vector<std::string> env = test_support::TestEnvironment("xterm-256color");
    // Announces 24-bit colour, which the search for "38;2;" in the drawing test relies on.
    test_support::SetVariable(env, "COLORTERM", "truecolor");
    demo_ = std::make_unique<Program>(test_support::ProgramOptions{
        .argv = {LUMITRAX_BINARY},
        .env = env,
        .directory = LUMITRAX_OBJECTS_DIR,
        .columns = 80,
        .rows = 24,
        .as_job = as_job,
    });
    ASSERT_TRUE(demo_->ok());
    // Each prompt is awaited before its answer is typed, so no key arrives ahead of its question.
    ASSERT_NE(demo_->ReadUntil(test_support::Words(demo_texts::kNamePrompt), 0, seconds(10)),
              std::string::npos)
        << test_support::Excerpt(demo_->output());
    demo_->Type("cube.v10\r");
    prompt_ = demo_->ReadUntil(kStartPrompt, 0, seconds(10));
    ASSERT_NE(prompt_, std::string::npos) << test_support::Excerpt(demo_->output());
    demo_->Type(" ");
  }

  std::unique_ptr<Program> demo_;
  // Offset of the start prompt in the output; searches for the pictures begin here, past the
  // dialogue.
  std::size_t prompt_ = 0;
};

TEST_F(DemoTerminalTest, DrawsPicturesOnTheAlternateScreenAndPutsEverythingBack) {
  StartDemo();
  const std::size_t entered = demo_->ReadUntil(kEnterAlternate, prompt_, seconds(10));
  ASSERT_NE(entered, std::string::npos) << test_support::Excerpt(demo_->output().substr(prompt_));
  demo_->Pump(milliseconds(1000));
  const std::string& out = demo_->output();
  EXPECT_NE(out.find(kHideCursor, entered), std::string::npos);
  // Each picture opens with this sequence, so counting it counts pictures.
  EXPECT_GT(Count(out, kPictureStart, entered), 30u) << "few pictures in a second";
  // 64 x 24 cells (4:3 with cells twice as tall as wide) from column 9: the
  // cells that change stay inside them, around the middle.
  const CursorSpread spread = SpreadOfCursor(out, entered);
  // 24 rows count as 48 column widths, and 48 x 4 / 3 = 64 columns. (80 - 64) / 2 = 8 stay free on
  // the left, giving columns 9 to 72 with their middle at 40.5.
  EXPECT_GE(spread.columns[0], 9);
  EXPECT_LE(spread.columns[1], 72);
  EXPECT_GE(spread.rows[0], 1);
  EXPECT_LE(spread.rows[1], 24) << "a row below the terminal";
  EXPECT_NEAR(spread.MiddleColumn(), 40.5, 4);
  EXPECT_NE(out.find("\x1b[38;2;"), std::string::npos) << "true colour";

  demo_->Type("q");
  EXPECT_EQ(demo_->WaitForExit(), ExitStatus::Code(0));
  const std::string& all = demo_->output();
  const std::size_t left = all.find(kLeaveAlternate, entered);
  ASSERT_NE(left, std::string::npos);
  EXPECT_NE(all.find(kShowCursor, entered), std::string::npos);
  // The cursor must be shown again before the alternate screen is left, and the closing lines come
  // after that.
  EXPECT_LT(all.find(kShowCursor, entered), left);
  EXPECT_GT(all.find(kClosingLines, entered), left) << "closing lines on the main screen";
  EXPECT_EQ(all.find(kPictureStart, left), std::string::npos) << "a picture after leaving";
}

TEST_F(DemoTerminalTest, ARecentredPictureFollowsANewTerminalSize) {
  StartDemo();
  ASSERT_NE(demo_->ReadUntil(kPictureStart, prompt_, seconds(10)), std::string::npos);
  demo_->Resize(120, 30);
  // The screen is cleared, then pictures come at the new size: 80 x 30
  // cells from column 21.
  const std::size_t cleared = demo_->ReadUntil("\x1b[2J", demo_->output().size(), seconds(5));
  ASSERT_NE(cleared, std::string::npos);
  demo_->Pump(milliseconds(500));
  // Counting from the clearing keeps out moves made at the old size, whose columns from 9 on would
  // break the lower bound. The new width is 30 x 2 x 4 / 3 = 80, with 20 columns free on each
  // side.
  const CursorSpread spread = SpreadOfCursor(demo_->output(), cleared);
  EXPECT_GE(spread.columns[0], 21);
  EXPECT_LE(spread.columns[1], 100);
  EXPECT_LE(spread.rows[1], 30);
  EXPECT_NEAR(spread.MiddleColumn(), 60.5, 4);
  demo_->Type("q");
  EXPECT_EQ(demo_->WaitForExit(), ExitStatus::Code(0));
}

TEST_F(DemoTerminalTest, ASuspensionLeavesTheAlternateScreenAndContinuingComesBack) {
  StartDemo(/*as_job=*/true);
  ASSERT_NE(demo_->ReadUntil(kPictureStart, prompt_, seconds(10)), std::string::npos);
  demo_->Pump(milliseconds(200));
  // Taken before the key is typed, so that the leave sequence found below belongs to the
  // suspension.
  const std::size_t before_stop = demo_->output().size();
  demo_->Type("\x1a");  // Ctrl+Z
  const std::size_t left = demo_->ReadUntil(kLeaveAlternate, before_stop, seconds(5));
  ASSERT_NE(left, std::string::npos) << "the suspended demo left its pictures on screen";
  EXPECT_NE(demo_->output().find(kShowCursor, before_stop), std::string::npos);
  // Leaves time for a stray picture to show up; at the rate the drawing test demands, 300 ms would
  // bring about nine.
  demo_->Pump(milliseconds(300));
  EXPECT_EQ(demo_->output().find(kPictureStart, left), std::string::npos)
      << "pictures while suspended";

  const std::size_t before_continue = demo_->output().size();
  // The stopped demo cannot read a key, so it takes a signal to wake it.
  demo_->SignalForeground(SIGCONT);
  const std::size_t back = demo_->ReadUntil(kEnterAlternate, before_continue, seconds(5));
  ASSERT_NE(back, std::string::npos);
  EXPECT_NE(demo_->ReadUntil(kPictureStart, back, seconds(5)), std::string::npos)
      << "no pictures after continuing";

  demo_->Type("q");
  EXPECT_EQ(demo_->WaitForExit(), ExitStatus::Code(0));
  // Searched from the return, since the sequence written at the suspension would otherwise satisfy
  // this check.
  EXPECT_NE(demo_->output().find(kLeaveAlternate, back), std::string::npos);
}

}  // namespace
}  // namespace window_test
