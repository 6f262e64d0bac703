// The terminal's drawing mode by its name, and the worker that makes its
// pictures off the frame loop.
#include "platform/screens/terminal_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "display/palette.h"
#include "platform/screens/picture_worker.h"

namespace platform::screens {
namespace {

// Checks how a terminal's environment settles its drawing mode, and how pictures made by a worker
// are handed back. The parameterised part turns each list of variables into a terminal description
// and compares the mode picked from it. The fixtures put one lit square on a black page, so that
// the cursor positions in the output can be worked out by hand. The worker is used in the order
// Offer, Take, Offer: until a picture is taken or discarded, the next page is refused.
struct ModeCase {
  const char* name;
  std::vector<std::string> environment;
  TerminalGraphics graphics;
  TerminalColours colours;
};
void PrintTo(const ModeCase& c, std::ostream* out) {
  *out << c.name;
}

class TerminalModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(TerminalModeTest, PicksTheBestTheTerminalCanDraw) {
  std::vector<gchar*> envp;
  // The array only borrows the characters of the parameter's strings, which outlive the test body.
  for (const std::string& entry : GetParam().environment)
    envp.push_back(const_cast<gchar*>(entry.c_str()));
  // An environment array carries no length; the null entry ends it.
  envp.push_back(nullptr);
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp.data());
  const TerminalMode mode = DetectTerminalMode(info, envp.data());
  chafa_term_info_unref(info);
  EXPECT_EQ(mode.graphics, GetParam().graphics);
  EXPECT_EQ(mode.colours, GetParam().colours);
}

using G = TerminalGraphics;
using C = TerminalColours;

// KITTY_WINDOW_ID outweighs a TERM that names another terminal. COLORTERM lifts the colours with
// either "truecolor" or "24bit"; mlterm without it gets sixels but stays at 256 colours.
INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalModeTest,
    ::testing::Values(
        ModeCase{"KittyByName", {"TERM=xterm-kitty"}, G::kKitty, C::kTrueColour},
        ModeCase{"KittyBehindAnotherName",
                 {"TERM=xterm-256color", "KITTY_WINDOW_ID=1"},
                 G::kKitty,
                 C::kTrueColour},
        ModeCase{"SixelsInFoot", {"TERM=foot", "COLORTERM=truecolor"}, G::kSixels, C::kTrueColour},
        ModeCase{"SixelsInMlterm", {"TERM=mlterm"}, G::kSixels, C::k256},
        ModeCase{"TrueColourByColorterm",
                 {"TERM=screen", "COLORTERM=24bit"},
                 G::kSymbols,
                 C::kTrueColour},
        ModeCase{"TrueColourByDirectName", {"TERM=xterm-direct"}, G::kSymbols, C::kTrueColour},
        ModeCase{"Plain256Colours", {"TERM=tmux-256color"}, G::kSymbols, C::k256},
        ModeCase{"LinuxConsoleSixteenColours", {"TERM=linux"}, G::kSymbols, C::k16}),
    [](const auto& info) { return std::string(info.param.name); });

class SymbolPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 768; ++i) six_bit_palette_[i] = static_cast<std::uint8_t>(palette[i]);
    // A lit square in the middle of a black page.
    for (int y = 80; y < 160; ++y)
      for (int x = 120; x < 200; ++x) page_[y * 320 + x] = 20;
    // Fixed variables keep the expected output independent of the terminal that runs the tests.
    const char* environment[] = {"TERM=xterm-256color", "COLORTERM=truecolor", nullptr};
    gchar** envp = const_cast<gchar**>(environment);
    info_ = chafa_term_db_detect(chafa_term_db_get_default(), envp);
    mode_ = DetectTerminalMode(info_, envp);
  }
  void TearDown() override { chafa_term_info_unref(info_); }

  ChafaTermInfo* info_ = nullptr;
  TerminalMode mode_;
  std::uint8_t page_[320 * 240] = {};
  std::uint8_t six_bit_palette_[768] = {};
};

// Waits, for at most five seconds, until `done` holds.
template <typename Condition>
bool Eventually(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The condition may have side effects, as Take does, so it is not called again once it has held.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class PictureWorkerTest : public SymbolPictureTest {
 protected:
  // Ten page lines to a row: 240 / 24. Cells are 5 page pixels wide, so 320 / 5 = 64 columns, and
  // (80 - 64) / 2 = 8 stay free on the left.
  const TerminalPicture place_ = FitTerminalPicture(80, 24, 0, 0, 0);
};

TEST_F(PictureWorkerTest, MakesOnePictureAtATimeShownWhole) {
  PictureWorker worker(mode_);
  ASSERT_TRUE(worker.Offer(page_, six_bit_palette_, place_));
  // Holds however fast the worker is, since a finished picture that nobody took also keeps it
  // occupied.
  EXPECT_FALSE(worker.Offer(page_, six_bit_palette_, place_)) << "busy: the page is skipped";
  std::string picture;
  ASSERT_TRUE(Eventually([&] { return worker.Take(picture); }));
  // Only what is not black is drawn: 64 x 24 cells from column 9, each
  // half cell 5 x 5 page pixels, so the square starts in row 9, column 33.
  EXPECT_EQ(picture.rfind("\x1b[?2026h\x1b[9;33H", 0), 0u) << picture.substr(0, 40);
  // Mode 2026 is the synchronized update: the terminal holds back its display between the two
  // marks, so no half-drawn picture is seen.
  EXPECT_TRUE(picture.ends_with("\x1b[?2026l"));
  EXPECT_FALSE(worker.Take(picture)) << "taken once";
  EXPECT_TRUE(worker.Offer(page_, six_bit_palette_, place_)) << "free again once taken";
}

TEST_F(PictureWorkerTest, AFinishedPictureIsKeptUntilTaken) {
  PictureWorker worker(mode_);
  ASSERT_TRUE(worker.Offer(page_, six_bit_palette_, place_));
  std::string picture;
  ASSERT_TRUE(Eventually([&] { return worker.Take(picture); }));
  // A page that changes some cells.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) page_[y * 320 + x] = 1;
  ASSERT_TRUE(worker.Offer(page_, six_bit_palette_, place_));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(worker.Offer(page_, six_bit_palette_, place_)) << "the last one is not out yet";
}

// Nothing to write when the terminal already shows the page: the worker
// stays free and holds no picture.
TEST_F(PictureWorkerTest, APageThatChangesNothingGivesNoPicture) {
  PictureWorker worker(mode_);
  ASSERT_TRUE(worker.Offer(page_, six_bit_palette_, place_));
  std::string picture;
  ASSERT_TRUE(Eventually([&] { return worker.Take(picture); }));
  ASSERT_TRUE(worker.Offer(page_, six_bit_palette_, place_));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(worker.Take(picture)) << "a picture of nothing";
  EXPECT_TRUE(worker.Offer(page_, six_bit_palette_, place_));
}

TEST_F(PictureWorkerTest, DiscardDropsThePictureOfTheOldScreen) {
  PictureWorker worker(mode_);
  ASSERT_TRUE(worker.Offer(page_, six_bit_palette_, place_));
  // The worker may be in the middle of the picture here, so the next Offer can be refused for a
  // while and is retried.
  worker.Discard();
  // Were the dropped picture kept, the worker would stay occupied with it.
  EXPECT_TRUE(Eventually(
      [&] { return worker.Offer(page_, six_bit_palette_, FitTerminalPicture(120, 30, 0, 0, 0)); }));
  std::string picture;
  ASSERT_TRUE(Eventually([&] { return worker.Take(picture); }));
  // After the screen was cleared everything is drawn again, at the new size
  // (80 x 30 cells from column 21, half cells 4 x 4 page pixels).
  EXPECT_NE(picture.find("\x1b[11;51H"), std::string::npos) << "the square's corner";
  // At the new size column 33 is page pixel (33 - 21) * 4 = 48, which is black, so only a picture
  // laid out for 80 columns would move the cursor there.
  EXPECT_EQ(picture.find(";33H"), std::string::npos) << "a picture for the old size";
}

}  // namespace
}  // namespace platform::screens
