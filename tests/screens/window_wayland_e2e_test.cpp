// The demo's window on a Wayland compositor with no X server named to the
// demo: Debian's weston drawing with pixman. On an output with a seat (weston
// in a window of a private Xvfb, which only weston talks to) the window
// shows the exact frames at a whole factor, checked in the compositor's own
// screenshots. Where no window can be had (a compositor with no seat, which
// SDL 2.26 cannot start on, or none at all) one line says so and the
// pictures go to the terminal; a compositor that goes away mid-spin ends it
// with one line and status 1. Nothing crashes.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "demo_words.h"
#include "platform/screens/window_picture.h"
#include "process.h"
#include "program.h"
#include "weston.h"
#include "window_frames.h"
#include "x_server.h"

namespace window_wayland_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test_support::ExitStatus;
using test_support::Program;
using test_support::Weston;

const std::string kStartPrompt = test_support::Words(demo_texts::kStartPrompt);
// Where the terminal's pictures begin: a synchronised update.
constexpr const char* kTerminalPicture = "\x1b[?2026h";

class WaylandWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::HaveWeston()) GTEST_SKIP() << "weston is not installed (make deps)";
  }

  // The demo on a pseudo-terminal in this environment, at its start prompt;
  // the leak check is off for the client libraries the video system loads.
  void StartDemo(std::vector<std::string> env) {
    test_support::SetVariable(env, "ASAN_OPTIONS", "detect_leaks=0");
    demo_ = std::make_unique<Program>(test_support::ProgramOptions{
        .argv = {LUMITRAX_BINARY},
        .env = env,
        .directory = LUMITRAX_OBJECTS_DIR,
    });
    ASSERT_TRUE(demo_->ok());
    ASSERT_TRUE(demo_->Expect(test_support::Words(demo_texts::kNamePrompt)));
    demo_->Type("cube.v10\r");
    ASSERT_TRUE(demo_->Expect(kStartPrompt));
    after_prompt_ = demo_->output().size();
    demo_->Type(" ");
  }

  // Screenshots until one shows a reference frame at `box`; its number or 0.
  int ShownFrame(const Weston& weston, const platform::screens::Rect& box) {
    for (int attempt = 0; attempt < 30 && demo_->Running(); ++attempt) {
      if (const int frame = frames_.Match(weston.Screenshot(), box)) return frame;
      std::this_thread::sleep_for(milliseconds(50));
    }
    return 0;
  }

  // Screenshots until one shows a reference frame later than `after` at
  // `box`; its number or 0.
  int LaterFrame(const Weston& weston, const platform::screens::Rect& box, int after) {
    for (int attempt = 0; attempt < 40 && demo_->Running(); ++attempt) {
      if (const int frame = frames_.Match(weston.Screenshot(), box); frame > after) return frame;
      std::this_thread::sleep_for(milliseconds(50));
    }
    return 0;
  }

  // What the demo printed after the start key.
  std::string AfterStart() const { return demo_->text().substr(demo_->text().find(kStartPrompt)); }

  window_frames::ReferenceFrames frames_;
  std::unique_ptr<Program> demo_;
  std::size_t after_prompt_ = 0;
};

// The kiosk shell fills the output with the window, whatever size it opened
// at: the picture at the largest whole factor that fits, centred.
struct OutputCase {
  const char* name;
  int width, height;
  platform::screens::Rect box;
};

class WaylandOutputTest : public WaylandWindowTest,
                          public ::testing::WithParamInterface<OutputCase> {};

TEST_P(WaylandOutputTest, ShowsTheExactFramesAtAWholeFactor) {
  ASSERT_TRUE(frames_.Load()) << "v10 render failed";
  // Wide enough that Xvfb's pointer, in its middle, is off weston's output.
  test_support::XServer x_server(3000, 1200);
  ASSERT_TRUE(x_server.ok()) << x_server.error();
  const OutputCase& output = GetParam();
  Weston weston({.width = output.width, .height = output.height, .x_display = x_server.display()});
  ASSERT_TRUE(weston.ok()) << weston.error();
  StartDemo(weston.WaylandEnvironment());
  const platform::screens::Rect box =
      platform::screens::WindowPictureRect(output.width, output.height);
  ASSERT_EQ(box, output.box);
  int last = 0;
  for (int shot = 0; shot < 3; ++shot) {
    const int frame = ShownFrame(weston, box);
    ASSERT_GT(frame, last) << "no later frame on the compositor's output; the demo said:\n"
                           << demo_->text();
    last = frame;
  }
  demo_->Type("q");
  EXPECT_EQ(demo_->WaitForExit(seconds(5)), ExitStatus::Code(0)) << demo_->text();
  EXPECT_EQ(AfterStart().find("lumitrax:"), std::string::npos) << AfterStart();
}

INSTANTIATE_TEST_SUITE_P(Outputs, WaylandOutputTest,
                         ::testing::Values(OutputCase{"FourTimes", 1400, 1100, {60, 70, 1280, 960}},
                                           OutputCase{"ThreeTimes", 1000, 800, {20, 40, 960, 720}},
                                           OutputCase{
                                               "TwiceOddBands", 701, 531, {30, 25, 640, 480}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A compositor that holds every picture for a while (stopped) and then
// takes them again: the window goes on with the exact frames, later ones.
TEST_F(WaylandWindowTest, ACompositorThatHoldsThePicturesForAWhileGetsExactOnesAfter) {
  ASSERT_TRUE(frames_.Load()) << "v10 render failed";
  test_support::XServer x_server(3000, 1200);
  ASSERT_TRUE(x_server.ok()) << x_server.error();
  Weston weston({.width = 1400, .height = 1100, .x_display = x_server.display()});
  ASSERT_TRUE(weston.ok()) << weston.error();
  StartDemo(weston.WaylandEnvironment());
  const platform::screens::Rect box = platform::screens::WindowPictureRect(1400, 1100);
  const int before = ShownFrame(weston, box);
  ASSERT_GT(before, 0) << demo_->text();
  kill(weston.pid(), SIGSTOP);
  std::this_thread::sleep_for(milliseconds(700));
  ASSERT_TRUE(demo_->Running()) << demo_->text();
  kill(weston.pid(), SIGCONT);
  // Past the frames of the stop, and on from there: the pictures it held
  // come first.
  int last = before + 40;
  for (int shot = 0; shot < 2; ++shot) {
    const int frame = LaterFrame(weston, box, last);
    ASSERT_GT(frame, last) << "no later frame after the stop; the demo said:\n" << demo_->text();
    last = frame;
  }
  demo_->Type("q");
  EXPECT_EQ(demo_->WaitForExit(seconds(5)), ExitStatus::Code(0)) << demo_->text();
  EXPECT_EQ(AfterStart().find("lumitrax:"), std::string::npos) << AfterStart();
}

// Where no window can be had: one line on standard error, then the
// terminal's pictures, and a key ends the run as usual.
struct NoWindowCase {
  const char* name;
  bool compositor;  // a headless weston, with no seat; else a socket nobody serves
  const char* line_start;
};

class NoWaylandWindowTest : public WaylandWindowTest,
                            public ::testing::WithParamInterface<NoWindowCase> {};

TEST_P(NoWaylandWindowTest, SaysSoInOneLineAndDrawsInTheTerminal) {
  std::unique_ptr<Weston> weston;
  std::vector<std::string> env;
  if (GetParam().compositor) {
    weston = std::make_unique<Weston>(Weston::Options{.width = 800, .height = 600});
    ASSERT_TRUE(weston->ok()) << weston->error();
    env = weston->WaylandEnvironment("xterm-256color");
  } else {
    env = test_support::TestEnvironment("xterm-256color");
    test_support::SetVariable(env, "XDG_RUNTIME_DIR", "/nonexistent");
    test_support::SetVariable(env, "WAYLAND_DISPLAY", "lumitrax-nobody-here");
  }
  StartDemo(env);
  ASSERT_NE(demo_->ReadUntil(kTerminalPicture, after_prompt_, seconds(8)), std::string::npos)
      << "no pictures in the terminal; the demo said:\n"
      << demo_->text();
  demo_->Type("q");
  EXPECT_EQ(demo_->WaitForExit(seconds(5)), ExitStatus::Code(0)) << demo_->text();
  const std::string text = AfterStart();
  const std::size_t line = text.find("lumitrax: ");
  ASSERT_NE(line, std::string::npos) << text;
  EXPECT_EQ(text.compare(line, std::string(GetParam().line_start).size(), GetParam().line_start), 0)
      << text.substr(line, 200);
  EXPECT_EQ(text.find("lumitrax: ", line + 1), std::string::npos) << "more than one line";
  EXPECT_NE(text.find(test_support::ClosingLines()), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Compositors, NoWaylandWindowTest,
    ::testing::Values(NoWindowCase{"NoSeat", true,
                                   "lumitrax: no window: the Wayland compositor lumitrax-"},
                      NoWindowCase{"NobodyAtTheSocket", false,
                                   "lumitrax: no window: cannot connect to the Wayland compositor "
                                   "lumitrax-nobody-here\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaylandWindowTest, ACompositorThatGoesAwayEndsTheSpinWithOneLineAndStatusOne) {
  test_support::XServer x_server(3000, 1200);
  ASSERT_TRUE(x_server.ok()) << x_server.error();
  Weston weston({.width = 1400, .height = 1100, .x_display = x_server.display()});
  ASSERT_TRUE(weston.ok()) << weston.error();
  StartDemo(weston.WaylandEnvironment());
  // The window is up once the compositor shows the cube's reds; a loaded
  // machine may take a while to get there.
  bool shown = false;
  for (int attempt = 0; attempt < 50 && !shown; ++attempt) {
    std::this_thread::sleep_for(milliseconds(200));
    const test_support::Image shot = weston.Screenshot();
    for (std::size_t i = 0; i + 2 < shot.rgb.size() && !shown; i += 3)
      shown = shot.rgb[i] > 64 && shot.rgb[i + 1] < 16 && shot.rgb[i + 2] < 16;
  }
  ASSERT_TRUE(shown) << "no picture on the compositor";
  ASSERT_TRUE(demo_->Running()) << demo_->text();
  kill(weston.pid(), SIGKILL);
  EXPECT_EQ(demo_->WaitForExit(seconds(5)), ExitStatus::Code(1)) << demo_->text();
  std::string expected = "\n\nlumitrax: lost the connection to the Wayland compositor ";
  expected += weston.socket();
  expected += "; the window is gone\n";
  const std::string text = AfterStart().substr(kStartPrompt.size());
  EXPECT_EQ(text.substr(0, expected.size()), expected) << text;
  EXPECT_NE(text.find(test_support::ClosingLines()), std::string::npos) << text;
}

}  // namespace
}  // namespace window_wayland_test
