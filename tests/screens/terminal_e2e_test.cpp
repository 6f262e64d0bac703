// The demo's pictures in a terminal, end to end: the real program on a
// pseudo-terminal without any display.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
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

const std::string kEnterAlternate = "\x1b[?1049h";
const std::string kLeaveAlternate = "\x1b[?1049l";
const std::string kHideCursor = "\x1b[?25l";
const std::string kShowCursor = "\x1b[?25h";
const std::string kPictureStart = "\x1b[?2026h";
const std::string kStartPrompt = "Press any key to begin, and again to end.";
// On the terminal, each line ends in a carriage return and a line feed.
const std::string kClosingLines = test_support::ClosingLines("\r\n");

std::size_t Count(const std::string& text, const std::string& part, std::size_t from = 0) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part, from); at != std::string::npos;
       at = text.find(part, at + 1))
    ++n;
  return n;
}

class DemoTerminalTest : public ::testing::Test {
 protected:
  // A true-colour terminal of 80 x 24 cells, no display.
  void StartDemo(bool as_job = false) {
    std::vector<std::string> env = test_support::TestEnvironment("xterm-256color");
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
    ASSERT_NE(demo_->ReadUntil("Enter filename", 0, seconds(10)), std::string::npos)
        << demo_->output();
    demo_->Type("cube.v10\r");
    prompt_ = demo_->ReadUntil(kStartPrompt, 0, seconds(10));
    ASSERT_NE(prompt_, std::string::npos) << demo_->output();
    demo_->Type(" ");
  }

  std::unique_ptr<Program> demo_;
  std::size_t prompt_ = 0;
};

TEST_F(DemoTerminalTest, DrawsPicturesOnTheAlternateScreenAndPutsEverythingBack) {
  StartDemo();
  const std::size_t entered = demo_->ReadUntil(kEnterAlternate, prompt_, seconds(10));
  ASSERT_NE(entered, std::string::npos) << demo_->output().substr(prompt_);
  demo_->Pump(milliseconds(1000));
  const std::string& out = demo_->output();
  EXPECT_NE(out.find(kHideCursor, entered), std::string::npos);
  // 64 x 24 cells (4:3 with cells twice as tall as wide), from column 9.
  EXPECT_GT(Count(out, kPictureStart + "\x1b[1;9H", entered), 10u) << "few pictures in a second";
  EXPECT_GT(Count(out, "\x1b[24;9H", entered), 10u);
  EXPECT_EQ(Count(out, "\x1b[25;", entered), 0u) << "a row below the terminal";
  EXPECT_NE(out.find("\x1b[38;2;"), std::string::npos) << "true colour";

  demo_->Type("q");
  EXPECT_EQ(demo_->WaitForExit(), ExitStatus::Code(0));
  const std::string& all = demo_->output();
  const std::size_t left = all.find(kLeaveAlternate, entered);
  ASSERT_NE(left, std::string::npos);
  EXPECT_NE(all.find(kShowCursor, entered), std::string::npos);
  EXPECT_LT(all.find(kShowCursor, entered), left);
  EXPECT_GT(all.find(kClosingLines, entered), left) << "closing lines on the main screen";
  EXPECT_EQ(all.find(kPictureStart, left), std::string::npos) << "a picture after leaving";
}

TEST_F(DemoTerminalTest, ARecentredPictureFollowsANewTerminalSize) {
  StartDemo();
  ASSERT_NE(demo_->ReadUntil(kPictureStart + "\x1b[1;9H", prompt_, seconds(10)), std::string::npos);
  const std::size_t before = demo_->output().size();
  demo_->Resize(120, 30);
  // 30 rows: 80 x 30 cells, from column 21.
  EXPECT_NE(demo_->ReadUntil(kPictureStart + "\x1b[1;21H", before, seconds(5)), std::string::npos);
  EXPECT_NE(demo_->ReadUntil("\x1b[30;21H", before, seconds(5)), std::string::npos);
  demo_->Type("q");
  EXPECT_EQ(demo_->WaitForExit(), ExitStatus::Code(0));
}

TEST_F(DemoTerminalTest, ASuspensionLeavesTheAlternateScreenAndContinuingComesBack) {
  StartDemo(/*as_job=*/true);
  ASSERT_NE(demo_->ReadUntil(kPictureStart, prompt_, seconds(10)), std::string::npos);
  demo_->Pump(milliseconds(200));
  const std::size_t before_stop = demo_->output().size();
  demo_->Type("\x1a");  // Ctrl+Z
  const std::size_t left = demo_->ReadUntil(kLeaveAlternate, before_stop, seconds(5));
  ASSERT_NE(left, std::string::npos) << "the suspended demo left its pictures on screen";
  EXPECT_NE(demo_->output().find(kShowCursor, before_stop), std::string::npos);
  demo_->Pump(milliseconds(300));
  EXPECT_EQ(demo_->output().find(kPictureStart, left), std::string::npos)
      << "pictures while suspended";

  const std::size_t before_continue = demo_->output().size();
  demo_->SignalForeground(SIGCONT);
  const std::size_t back = demo_->ReadUntil(kEnterAlternate, before_continue, seconds(5));
  ASSERT_NE(back, std::string::npos);
  EXPECT_NE(demo_->ReadUntil(kPictureStart, back, seconds(5)), std::string::npos)
      << "no pictures after continuing";

  demo_->Type("q");
  EXPECT_EQ(demo_->WaitForExit(), ExitStatus::Code(0));
  EXPECT_NE(demo_->output().find(kLeaveAlternate, back), std::string::npos);
}

}  // namespace
}  // namespace window_test
