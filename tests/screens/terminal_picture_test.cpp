// The terminal's drawing mode, and the bytes of a picture in symbols.
#include "platform/screens/terminal_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "display/palette.h"
#include "platform/screens/picture_worker.h"

namespace platform::screens {
namespace {

struct ModeCase {
  const char* name;
  std::vector<std::string> environment;
  TerminalGraphics graphics;
  TerminalColours colours;
  bool block_symbols;
};

class TerminalModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(TerminalModeTest, PicksTheBestTheTerminalCanDraw) {
  std::vector<gchar*> envp;
  for (const std::string& entry : GetParam().environment)
    envp.push_back(const_cast<gchar*>(entry.c_str()));
  envp.push_back(nullptr);
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp.data());
  const TerminalMode mode = DetectTerminalMode(info, envp.data());
  chafa_term_info_unref(info);
  EXPECT_EQ(mode.graphics, GetParam().graphics);
  EXPECT_EQ(mode.colours, GetParam().colours);
  EXPECT_EQ(mode.block_symbols, GetParam().block_symbols);
}

using G = TerminalGraphics;
using C = TerminalColours;

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalModeTest,
    ::testing::Values(
        ModeCase{"KittyByName", {"TERM=xterm-kitty"}, G::kKitty, C::kTrueColour, true},
        ModeCase{"KittyBehindAnotherName",
                 {"TERM=xterm-256color", "KITTY_WINDOW_ID=1"},
                 G::kKitty,
                 C::kTrueColour,
                 true},
        ModeCase{
            "SixelsInFoot", {"TERM=foot", "COLORTERM=truecolor"}, G::kSixels, C::kTrueColour, true},
        ModeCase{"SixelsInMlterm", {"TERM=mlterm"}, G::kSixels, C::k256, true},
        ModeCase{"TrueColourByColorterm",
                 {"TERM=screen", "COLORTERM=24bit"},
                 G::kSymbols,
                 C::kTrueColour,
                 true},
        ModeCase{
            "TrueColourByDirectName", {"TERM=xterm-direct"}, G::kSymbols, C::kTrueColour, true},
        ModeCase{"Plain256Colours", {"TERM=tmux-256color"}, G::kSymbols, C::k256, true},
        ModeCase{
            "LinuxConsoleSixteenColoursHalfBlocks", {"TERM=linux"}, G::kSymbols, C::k16, false}),
    [](const auto& info) { return std::string(info.param.name); });

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class SymbolPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 768; ++i) six_bit_palette_[i] = static_cast<std::uint8_t>(palette[i]);
    // A lit square in the middle of a black page.
    for (int y = 80; y < 160; ++y)
      for (int x = 120; x < 200; ++x) page_[y * 320 + x] = 20;
    const char* environment[] = {"TERM=xterm-256color", "COLORTERM=truecolor", nullptr};
    gchar** envp = const_cast<gchar**>(environment);
    info_ = chafa_term_db_detect(chafa_term_db_get_default(), envp);
    mode_ = DetectTerminalMode(info_, envp);
  }
  void TearDown() override { chafa_term_info_unref(info_); }

  std::string Draw(const TerminalPicture& place) {
    TerminalPictureMaker maker(info_, mode_, place);
    std::string out;
    maker.Make(page_, six_bit_palette_, out);
    return out;
  }

  ChafaTermInfo* info_ = nullptr;
  TerminalMode mode_;
  std::uint8_t page_[320 * 240] = {};
  std::uint8_t six_bit_palette_[768] = {};
};

TEST_F(SymbolPictureTest, EveryRowIsPlacedInItsColumnWithoutLineFeeds) {
  const TerminalPicture place = FitTerminalPicture(80, 24, 0, 0, 0);  // 64 x 24 at column 8
  const std::string out = Draw(place);
  EXPECT_EQ(out.find('\n'), std::string::npos) << "a line feed in the last row scrolls";
  EXPECT_EQ(out.find('\r'), std::string::npos);
  for (int row = 1; row <= 24; ++row)
    EXPECT_EQ(Count(out, "\x1b[" + std::to_string(row) + ";9H"), 1u) << "row " << row;
  EXPECT_EQ(out.rfind("\x1b[1;9H", 0), 0u) << "the picture begins at its own corner";
}

TEST_F(SymbolPictureTest, ShowsThePaletteColoursInTrueColour) {
  const std::string out = Draw(FitTerminalPicture(80, 24, 0, 0, 0));
  // Entry 20 is (63, 18, 18): 255, 73, 73 in eight bits.
  EXPECT_NE(out.find("255;73;73"), std::string::npos);
  EXPECT_NE(out.find("0;0;0"), std::string::npos);
}

TEST_F(SymbolPictureTest, AOneCellTerminalStillGetsAPicture) {
  const std::string out = Draw(FitTerminalPicture(1, 1, 0, 0, 0));
  EXPECT_EQ(out.rfind("\x1b[1;1H", 0), 0u);
  EXPECT_EQ(out.find('\n'), std::string::npos);
}

// Waits, for at most five seconds, until `done` holds.
template <typename Condition>
bool Eventually(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class PictureWorkerTest : public SymbolPictureTest {
 protected:
  const TerminalPicture place_ = FitTerminalPicture(80, 24, 0, 0, 0);
};

TEST_F(PictureWorkerTest, MakesOnePictureAtATimeShownWhole) {
  PictureWorker worker(info_, mode_);
  ASSERT_TRUE(worker.Offer(page_, six_bit_palette_, place_));
  EXPECT_FALSE(worker.Offer(page_, six_bit_palette_, place_)) << "busy: the page is skipped";
  std::string picture;
  ASSERT_TRUE(Eventually([&] { return worker.Take(picture); }));
  EXPECT_EQ(picture.rfind("\x1b[?2026h\x1b[1;9H", 0), 0u);
  EXPECT_TRUE(picture.ends_with("\x1b[?2026l"));
  EXPECT_FALSE(worker.Take(picture)) << "taken once";
  EXPECT_TRUE(worker.Offer(page_, six_bit_palette_, place_)) << "free again once taken";
}

TEST_F(PictureWorkerTest, AFinishedPictureIsKeptUntilTaken) {
  PictureWorker worker(info_, mode_);
  ASSERT_TRUE(worker.Offer(page_, six_bit_palette_, place_));
  std::string picture;
  ASSERT_TRUE(Eventually([&] { return worker.Take(picture); }));
  ASSERT_TRUE(worker.Offer(page_, six_bit_palette_, place_));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(worker.Offer(page_, six_bit_palette_, place_)) << "the last one is not out yet";
}

TEST_F(PictureWorkerTest, DiscardDropsThePictureOfTheOldScreen) {
  PictureWorker worker(info_, mode_);
  ASSERT_TRUE(worker.Offer(page_, six_bit_palette_, place_));
  worker.Discard();
  // Were the dropped picture kept, the worker would stay occupied with it.
  EXPECT_TRUE(Eventually(
      [&] { return worker.Offer(page_, six_bit_palette_, FitTerminalPicture(120, 30, 0, 0, 0)); }));
  std::string picture;
  ASSERT_TRUE(Eventually([&] { return worker.Take(picture); }));
  EXPECT_EQ(picture.find("\x1b[1;9H"), std::string::npos) << "a picture for the old size";
  EXPECT_NE(picture.find("\x1b[1;21H"), std::string::npos);
}

}  // namespace
}  // namespace platform::screens
