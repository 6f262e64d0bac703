// The real demo in kitty on a private X server (kitty draws with OpenGL,
// here Mesa's software renderer), with no display for the demo itself: the
// terminal's answer to the kitty graphics query gets it images, enlarged by
// the largest whole factor that fits and shown pixel for pixel, centred.
// kitty's log shows whether anything the demo sent did not parse, and what
// it did; a screenshot must hold one of the headless renderer's frames with
// each page pixel an N x N square.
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

bool Red(const std::uint8_t* rgb) {
  return rgb[0] > 40 && rgb[0] > 2 * rgb[1] && rgb[0] > 2 * rgb[2];
}
bool Black(const std::uint8_t* rgb) {
  return rgb[0] < 8 && rgb[1] < 8 && rgb[2] < 8;
}

constexpr int kScreenWidth = 1024, kScreenHeight = 768;

// kitty in an 800 x 600 window at the top left of a private X server,
// running the demo in the objects' folder, with the torus spinning.
class KittyTest : public ::testing::Test {
 protected:
  void StartTorus(bool dump_commands) {
    server_ = std::make_unique<test_support::XServer>(kScreenWidth, kScreenHeight);
    ASSERT_TRUE(server_->ok()) << server_->error();
    env_ = test_support::TestEnvironment("dumb", server_->display());
    test_support::SetVariable(env_, "LIBGL_ALWAYS_SOFTWARE", "1");
    std::vector<std::string> argv = {"kitty", "--config", "NONE"};
    if (dump_commands) argv.push_back("--dump-commands");
    for (const char* word : {"-o", "remember_window_size=no", "-o", "initial_window_width=800",
                             "-o", "initial_window_height=600", "/bin/sh", "-c",
                             "unset DISPLAY; cd " LUMITRAX_OBJECTS_DIR " && exec " LUMITRAX_BINARY})
      argv.push_back(word);
    kitty_ = std::make_unique<test_support::Program>(test_support::ProgramOptions{
        .argv = argv,
        .env = env_,
        .terminal = test_support::Terminal::kPipes,
    });
    ASSERT_TRUE(kitty_->ok());
    ASSERT_EQ(X({"xdotool", "search", "--sync", "--class", "kitty"}).ShellStatus(), 0);
    X({"xdotool", "mousemove", "400", "300"});
    std::this_thread::sleep_for(milliseconds(1500));  // kitty's start, the listing
    X({"xdotool", "type", "--delay", "5", "torus.v10\r"});
    std::this_thread::sleep_for(milliseconds(300));
    X({"xdotool", "key", "space"});
  }

  test_support::CommandResult X(const std::vector<std::string>& argv) {
    return RunCommand(argv, {.env = env_, .patience = seconds(20)});
  }

  // The whole screen. xwd describes it in a way its decoder does not take
  // once kitty's OpenGL is up; ImageMagick gives the plain pixels.
  Image Screenshot() {
    const test_support::CommandResult grab =
        X({"import", "-window", "root", "-depth", "8", "rgb:-"});
    Image shot;
    if (grab.out.size() != std::size_t{kScreenWidth} * kScreenHeight * 3) return shot;
    shot.width = kScreenWidth;
    shot.height = kScreenHeight;
    shot.rgb.assign(grab.out.begin(), grab.out.end());
    return shot;
  }

  // The quit key, and kitty ends with the demo.
  void Quit() {
    X({"xdotool", "key", "q"});
    EXPECT_TRUE(kitty_->WaitForExit(seconds(10)).has_value());
  }

  std::unique_ptr<test_support::XServer> server_;
  std::vector<std::string> env_;
  std::unique_ptr<test_support::Program> kitty_;
};

TEST_F(KittyTest, DrawsTheTorusAsImagesInTheMiddle) {
  ASSERT_NO_FATAL_FAILURE(StartTorus(/*dump_commands=*/true));

  // The torus spins about the middle of the window, on black.
  bool seen = false;
  for (int attempt = 0; attempt < 30 && !seen; ++attempt) {
    std::this_thread::sleep_for(milliseconds(200));
    const Image shot = Screenshot();
    ASSERT_FALSE(shot.rgb.empty()) << "no screenshot";
    long red = 0, sum_x = 0, sum_y = 0;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) {
        const std::uint8_t* p = &shot.rgb[(std::size_t(y) * shot.width + x) * 3];
        if (Red(p)) ++red, sum_x += x, sum_y += y;
      }
    if (red < 2000) continue;
    seen = true;
    EXPECT_NEAR(double(sum_x) / red, 400, 80);
    EXPECT_NEAR(double(sum_y) / red, 290, 80);
    EXPECT_TRUE(Black(&shot.rgb[(10 * std::size_t(shot.width) + 10) * 3]));
  }
  EXPECT_TRUE(seen) << "no torus in kitty";

  Quit();
  // kitty logs what it cannot parse; it does not know the RGB capability
  // the demo asks after, and says so.
  std::string errors;
  const std::string& log = kitty_->output();
  for (std::size_t at = 0, end; at < log.size(); at = end + 1) {
    end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    if (line.find("ERROR") != std::string::npos &&
        line.find("Unknown terminfo property: RGB") == std::string::npos)
      errors += line + "\n";
  }
  EXPECT_EQ(errors, "");
  // With --dump-commands kitty lists what it parsed: the pictures were
  // images, sent deflated.
  std::size_t images = 0;
  for (std::size_t at = log.find("graphics_command {'action': b'T'"); at != std::string::npos;
       at = log.find("graphics_command {'action': b'T'", at + 1))
    ++images;
  EXPECT_GE(images, 3u);
  EXPECT_NE(log.find("'compressed': b'z'"), std::string::npos);
}

constexpr int kPagePixels = 320 * 240;
constexpr int kReferenceFrames = 400;

// The first frame of the headless renderer's that `shot` shows enlarged by a
// whole factor, found by the box of what is not black; its number from 1,
// the factor and the top left corner of the page, or 0 for none.
struct Match {
  int frame = 0, scale = 0, x = 0, y = 0;
};
Match MatchFrame(const Image& shot, const std::string& frames,
                 const std::array<std::array<std::uint8_t, 3>, 256>& colours, int tolerance) {
  const auto dark = [&](const std::uint8_t* rgb) {
    return rgb[0] <= tolerance && rgb[1] <= tolerance && rgb[2] <= tolerance;
  };
  int left = shot.width, right = -1, top = shot.height, bottom = -1;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (!dark(&shot.rgb[(std::size_t(y) * shot.width + x) * 3])) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < 0) return {};
  for (int frame = 0; frame < kReferenceFrames; ++frame) {
    const auto* page =
        reinterpret_cast<const std::uint8_t*>(frames.data()) + std::size_t(frame) * kPagePixels;
    int l = 320, r = -1, t = 240, b = -1;
    for (int i = 0; i < kPagePixels; ++i)
      if (!dark(colours[page[i]].data())) {
        l = std::min(l, i % 320), r = std::max(r, i % 320);
        t = std::min(t, i / 320), b = std::max(b, i / 320);
      }
    if (r < 0 || (right - left + 1) % (r - l + 1) != 0) continue;
    const int s = (right - left + 1) / (r - l + 1);
    if (bottom - top + 1 != (b - t + 1) * s) continue;
    const int x0 = left - l * s, y0 = top - t * s;
    if (x0 < 0 || y0 < 0 || x0 + 320 * s > shot.width || y0 + 240 * s > shot.height) continue;
    bool same = true;
    for (int y = 0; y < 240 * s && same; ++y)
      for (int x = 0; x < 320 * s && same; ++x) {
        const std::uint8_t* got = &shot.rgb[(std::size_t(y0 + y) * shot.width + x0 + x) * 3];
        const auto& want = colours[page[(y / s) * 320 + x / s]];
        for (int c = 0; c < 3; ++c) same = same && std::abs(got[c] - want[c]) <= tolerance;
      }
    if (same) return {frame + 1, s, x0, y0};
  }
  return {};
}

// An 800 x 600 window fits the page twice whatever kitty's font: each page
// pixel must be a 2 x 2 square of exactly its colour, the page centred in
// the window to within a cell (the bottom row is kept free).
TEST_F(KittyTest, ShowsTheExactFrameEnlargedByAWholeFactorCentred) {
  const std::string pages =
      test_support::ExactPages(V10_BINARY, LUMITRAX_OBJECTS_DIR "/torus.v10", kReferenceFrames);
  ASSERT_FALSE(pages.empty()) << "the renderer failed";
  std::array<std::array<std::uint8_t, 3>, 256> colours{};
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c)
      colours[i][c] =
          platform::screens::ExpandComponent(static_cast<std::uint8_t>(palette[3 * i + c]));

  ASSERT_NO_FATAL_FAILURE(StartTorus(/*dump_commands=*/false));

  Match match;
  Image shot;
  for (int attempt = 0; attempt < 30 && match.frame == 0; ++attempt) {
    std::this_thread::sleep_for(milliseconds(200));
    shot = Screenshot();
    ASSERT_FALSE(shot.rgb.empty()) << "no screenshot";
    // Only kitty's window, at the top left.
    Image window;
    window.width = 800;
    window.height = 600;
    for (int y = 0; y < 600; ++y)
      window.rgb.insert(window.rgb.end(), shot.rgb.begin() + std::ptrdiff_t(y) * kScreenWidth * 3,
                        shot.rgb.begin() + (std::ptrdiff_t(y) * kScreenWidth + 800) * 3);
    match = MatchFrame(window, pages, colours, 1);
  }
  test_support::SaveForLooking(shot, "kitty_whole_scale.ppm");
  EXPECT_NE(match.frame, 0) << "no screenshot showed a frame of the torus at a whole factor";
  EXPECT_EQ(match.scale, 2);
  EXPECT_NEAR(match.x + 320, 400, 12) << "centred across";
  EXPECT_NEAR(match.y + 240, 300, 24) << "centred down, above the last row";

  Quit();
}

}  // namespace
}  // namespace screens_test
