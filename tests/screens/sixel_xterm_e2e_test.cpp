// The real demo in a real sixel terminal: xterm as a VT340 on a private X
// server, with TERM=xterm and no display for the demo itself, so that only
// the terminal's answers tell it to draw sixels. A screenshot of the
// terminal must hold one of the headless renderer's frames, enlarged by a
// whole factor, centred, in the palette's colours up to sixel's percent.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "display/palette.h"
#include "platform/screens/geometry.h"
#include "process.h"
#include "program.h"
#include "x_server.h"

namespace screens_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test_support::Image;
using test_support::RunCommand;

constexpr int kPagePixels = 320 * 240;
constexpr int kReferenceFrames = 400;
// Sixel colours are percentages: a 6-bit level comes back within 2 of its
// 8-bit value, and the X server's colour allocation may add 1.
constexpr int kColourTolerance = 3;

struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  void Add(int x, int y) {
    if (right < left) {
      left = right = x;
      top = bottom = y;
      return;
    }
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
};

bool NearlyBlack(const std::uint8_t* rgb) {
  return rgb[0] <= kColourTolerance && rgb[1] <= kColourTolerance && rgb[2] <= kColourTolerance;
}

class SixelXtermTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frames_ =
        test_support::ExactPages(V10_BINARY, LUMITRAX_OBJECTS_DIR "/torus.v10", kReferenceFrames);
    ASSERT_FALSE(frames_.empty()) << "the renderer failed";
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c)
        colours_[i][c] =
            platform::screens::ExpandComponent(static_cast<std::uint8_t>(palette[3 * i + c]));
    server_ = std::make_unique<test_support::XServer>(1024, 768);
    ASSERT_TRUE(server_->ok()) << server_->error();
    env_ = test_support::TestEnvironment("dumb", server_->display());
  }

  test_support::CommandResult X(const std::vector<std::string>& argv) {
    return RunCommand(argv, {.env = env_, .patience = seconds(10)});
  }

  Image Screenshot() { return test_support::DecodeXwd(X({"xwd", "-root", "-silent"}).out); }

  // The frame (from 1) the screenshot shows, or 0. The picture is found by
  // the box of what is not black, compared with the box of each frame.
  int MatchFrame(const Image& shot, int& scale) {
    Box seen;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x)
        if (!NearlyBlack(&shot.rgb[(std::size_t(y) * shot.width + x) * 3])) seen.Add(x, y);
    if (seen.right < seen.left) return 0;
    for (int frame = 0; frame < kReferenceFrames; ++frame) {
      const auto* page =
          reinterpret_cast<const std::uint8_t*>(frames_.data()) + std::size_t(frame) * kPagePixels;
      Box drawn;
      for (int i = 0; i < kPagePixels; ++i)
        if (!NearlyBlack(colours_[page[i]].data())) drawn.Add(i % 320, i / 320);
      if (drawn.right < drawn.left || seen.Width() % drawn.Width() != 0) continue;
      const int s = seen.Width() / drawn.Width();
      if (seen.Height() != drawn.Height() * s) continue;
      const int origin_x = seen.left - drawn.left * s, origin_y = seen.top - drawn.top * s;
      if (origin_x < 0 || origin_y < 0 || origin_x + 320 * s > shot.width ||
          origin_y + 240 * s > shot.height)
        continue;
      bool same = true;
      for (int y = 0; y < 240 * s && same; ++y)
        for (int x = 0; x < 320 * s && same; ++x) {
          const std::uint8_t* got =
              &shot.rgb[(std::size_t(origin_y + y) * shot.width + origin_x + x) * 3];
          const auto& want = colours_[page[(y / s) * 320 + x / s]];
          for (int c = 0; c < 3; ++c) same = same && std::abs(got[c] - want[c]) <= kColourTolerance;
        }
      if (same) {
        scale = s;
        origin_ = {origin_x, origin_y};
        return frame + 1;
      }
    }
    return 0;
  }

  std::unique_ptr<test_support::XServer> server_;
  std::vector<std::string> env_;
  std::string frames_;
  std::array<std::array<std::uint8_t, 3>, 256> colours_{};
  std::array<int, 2> origin_{};
};

TEST_F(SixelXtermTest, ShowsTheExactFrameEnlargedByAWholeFactor) {
  // 120 x 50 cells of 6 x 13 pixels: 720 x 637 above the last row, so the
  // page fits twice (640 x 480), not three times.
  test_support::Program xterm(test_support::ProgramOptions{
      .argv = {"xterm", "-ti", "vt340", "-tn", "xterm", "-fn", "fixed", "-geometry", "120x50",
               "+sb", "-e", "/bin/sh", "-c",
               "unset DISPLAY; cd " LUMITRAX_OBJECTS_DIR " && exec " LUMITRAX_BINARY},
      .env = env_,
      .terminal = test_support::Terminal::kPipes,
  });
  ASSERT_TRUE(xterm.ok());
  ASSERT_EQ(X({"xdotool", "search", "--sync", "--class", "xterm"}).ShellStatus(), 0);
  // Without a window manager, the window under the pointer has the keys.
  X({"xdotool", "mousemove", "200", "200"});
  std::this_thread::sleep_for(milliseconds(500));  // the dialogue's listing
  X({"xdotool", "type", "--delay", "5", "torus.v10\r"});
  std::this_thread::sleep_for(milliseconds(300));
  X({"xdotool", "key", "space"});

  int frame = 0, scale = 0;
  Image shot;
  for (int attempt = 0; attempt < 20 && frame == 0; ++attempt) {
    std::this_thread::sleep_for(milliseconds(200));
    shot = Screenshot();
    ASSERT_GT(shot.width, 0) << "no screenshot";
    frame = MatchFrame(shot, scale);
  }
  EXPECT_NE(frame, 0) << "no screenshot showed a frame of the torus";
  EXPECT_EQ(scale, 2);
  // Centred in the 720 x 637 pixels above the last row, to the cell, inside
  // xterm's border of 2 pixels and the window's own of 1.
  EXPECT_EQ(origin_[0], 3 + (720 - 640) / 2 / 6 * 6);
  EXPECT_EQ(origin_[1], 3 + (637 - 480) / 2 / 13 * 13);
  test_support::SaveForLooking(shot, "sixel_xterm.ppm");
  // The terminal black to its edges while the demo draws.
  ASSERT_GT(shot.width, 0);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{700, 600}})
    EXPECT_TRUE(NearlyBlack(&shot.rgb[(std::size_t(y) * shot.width + x) * 3])) << x << "," << y;

  X({"xdotool", "key", "q"});
  EXPECT_TRUE(xterm.WaitForExit(seconds(10)).has_value());
}

}  // namespace
}  // namespace screens_test
