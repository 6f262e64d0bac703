// The demo's window, end to end: the real program on a private X server,
// driven as a person would, its screenshots checked against the frames the
// headless renderer draws for the same object.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "demo_words.h"
#include "display/palette.h"
#include "platform/screens/geometry.h"
#include "platform/screens/window_picture.h"
#include "process.h"
#include "program.h"
#include "window_frames.h"
#include "x_server.h"

namespace window_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test_support::ExitStatus;
using test_support::Image;
using test_support::Program;
using test_support::RunCommand;
using test_support::TestEnvironment;
using test_support::XServer;
using window_frames::kReferenceFrames;
using window_frames::ReferenceFrames;

class DemoWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    frames_ = new ReferenceFrames;
    frames_loaded_ = frames_->Load();
  }
  static void TearDownTestSuite() {
    delete frames_;
    frames_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(frames_loaded_) << "v10 render did not give " << kReferenceFrames << " frames";
    // 1024 x 768: a factor of 3 fits (960 x 720), 4 does not.
    server_ = std::make_unique<XServer>(ServerSize().first, ServerSize().second, ServerDepth());
    ASSERT_TRUE(server_->ok()) << server_->error();
    env_ = TestEnvironment("dumb", server_->display());
  }

  virtual std::pair<int, int> ServerSize() const { return {1024, 768}; }
  virtual int ServerDepth() const { return 24; }

  // The demo's environment. Under the address sanitizer, the leak check is
  // off for it: the X and D-Bus client libraries that the video system loads
  // keep a few allocations until the process ends, out of the demo's reach.
  std::vector<std::string> DemoEnvironment() const {
    std::vector<std::string> env;
    std::string asan = "ASAN_OPTIONS=detect_leaks=0";
    for (const std::string& variable : env_) {
      if (variable.starts_with("ASAN_OPTIONS="))
        asan = variable + ":detect_leaks=0";
      else
        env.push_back(variable);
    }
    env.push_back(asan);
    return env;
  }

  // Starts the demo on the cube and presses the start key.
  void StartDemo() {
    demo_ = std::make_unique<Program>(test_support::ProgramOptions{
        .argv = {LUMITRAX_BINARY},
        .env = DemoEnvironment(),
        .directory = LUMITRAX_OBJECTS_DIR,
        .terminal = test_support::Terminal::kPipes,
    });
    demo_->Type("cube.v10\n");
    demo_->Type(" ");
  }

  std::string Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, {.env = env_, .patience = seconds(5)}).out;
  }

  // The demo's window once it is on screen, or "" after 10 s.
  std::string FindWindow() {
    const auto deadline = std::chrono::steady_clock::now() + seconds(10);
    while (std::chrono::steady_clock::now() < deadline && demo_->Running()) {
      std::string id = Xdotool({"search", "--onlyvisible", "--name", "^LUMITRAX$"});
      if (const auto end = id.find('\n'); end != std::string::npos) return id.substr(0, end);
      std::this_thread::sleep_for(milliseconds(50));
    }
    return "";
  }

  std::pair<int, int> WindowSize(const std::string& id) {
    const std::string shell = Xdotool({"getwindowgeometry", "--shell", id});
    auto value = [&](const std::string& name) {
      const auto at = shell.find(name + "=");
      return at == std::string::npos ? -1 : std::stoi(shell.substr(at + name.size() + 1));
    };
    return {value("WIDTH"), value("HEIGHT")};
  }

  Image Screenshot(const std::string& id) {
    return test_support::DecodeXwd(
        RunCommand({"xwd", "-silent", "-id", id}, {.env = env_, .patience = seconds(5)}).out);
  }

  // Screenshots until one shows a reference frame in `box`; its number, or 0.
  int ShownFrame(const std::string& id, const platform::screens::Rect& box) {
    for (int attempt = 0; attempt < 30; ++attempt) {
      const Image shot = Screenshot(id);
      if (const int frame = frames_->Match(shot, box)) return frame;
      std::this_thread::sleep_for(milliseconds(50));
    }
    return 0;
  }

  // Gives the window the keyboard and presses keys in it.
  void PressKey(const std::string& id, const std::string& key) {
    Xdotool({"windowfocus", "--sync", id});
    Xdotool({"key", key});
  }

  void ExpectClosedNormally() {
    const std::optional<ExitStatus> status = demo_->WaitForExit();
    const std::string& out = demo_->text();
    EXPECT_EQ(status, ExitStatus::Code(0)) << out;
    const auto prompt = out.find(test_support::Words(demo_texts::kStartPrompt));
    ASSERT_NE(prompt, std::string::npos) << out;
    EXPECT_NE(out.find(test_support::ClosingLines(), prompt), std::string::npos) << out;
  }

  static inline ReferenceFrames* frames_ = nullptr;
  static inline bool frames_loaded_ = false;
  std::unique_ptr<XServer> server_;
  std::vector<std::string> env_;
  std::unique_ptr<Program> demo_;
};

TEST_F(DemoWindowTest, ShowsTheFramesThriceEnlargedAndAKeyEndsTheRun) {
  StartDemo();
  const std::string id = FindWindow();
  ASSERT_FALSE(id.empty()) << "no window; the demo said:\n" << demo_->text();
  EXPECT_EQ(Xdotool({"getwindowname", id}), "LUMITRAX\n");
  EXPECT_EQ(WindowSize(id), std::make_pair(960, 720));
  EXPECT_GT(ShownFrame(id, {0, 0, 960, 720}), 0) << "the window shows none of the frames";

  PressKey(id, "space");
  ExpectClosedNormally();
}

// A server of 16-bit pixels takes no 32-bit image of ours: the picture goes
// through a surface of the server's own pixels, thrice enlarged (its colours
// rounded to 16 bits: the red cube bright in the middle, the corners dark),
// and the run ends as usual.
class SixteenBitWindowTest : public DemoWindowTest {
 protected:
  int ServerDepth() const override { return 16; }
};

TEST_F(SixteenBitWindowTest, ShowsThePictureAndAKeyEndsTheRun) {
  StartDemo();
  const std::string id = FindWindow();
  ASSERT_FALSE(id.empty()) << "no window; the demo said:\n" << demo_->text();
  EXPECT_EQ(WindowSize(id), std::make_pair(960, 720));
  // xwd's 16-bit pictures as 8-bit RGB, through ImageMagick.
  std::size_t bright = 0, bright_in_corners = 0;
  for (int attempt = 0; attempt < 30 && bright == 0; ++attempt) {
    const std::string rgb =
        RunCommand({"sh", "-c", "xwd -silent -id " + id + " | convert xwd:- -depth 8 rgb:-"},
                   {.env = env_, .patience = seconds(5)})
            .out;
    if (rgb.size() != std::size_t{960} * 720 * 3) continue;
    bright = bright_in_corners = 0;
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
      const auto red = static_cast<std::uint8_t>(rgb[i]);
      if (red < 64) continue;
      const std::size_t x = i / 3 % 960, y = i / 3 / 960;
      ++bright;
      if ((x < 60 || x >= 900) && (y < 60 || y >= 660)) ++bright_in_corners;
    }
    if (bright == 0) std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_GT(bright, std::size_t{10000}) << "the window shows no cube";
  EXPECT_EQ(bright_in_corners, 0u) << "the corners are not dark";
  PressKey(id, "space");
  ExpectClosedNormally();
}

TEST_F(DemoWindowTest, AModifierAloneDoesNotEndTheRun) {
  StartDemo();
  const std::string id = FindWindow();
  ASSERT_FALSE(id.empty()) << demo_->text();
  for (const char* modifier : {"shift", "ctrl", "alt", "Caps_Lock", "super"}) {
    PressKey(id, modifier);
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_TRUE(demo_->Running()) << modifier << " ended the run";
  }
  // Caps Lock pressed once is still on; the next key ends the run.
  PressKey(id, "Return");
  ExpectClosedNormally();
}

TEST_F(DemoWindowTest, ClosingTheWindowCountsAsAKey) {
  StartDemo();
  const std::string id = FindWindow();
  ASSERT_FALSE(id.empty()) << demo_->text();
  ASSERT_TRUE(test_support::AskWindowToClose(server_->display(), std::stoul(id)));
  ExpectClosedNormally();
}

TEST_F(DemoWindowTest, AWiderWindowKeepsThePictureFourToThreeBetweenBlackBands) {
  StartDemo();
  const std::string id = FindWindow();
  ASSERT_FALSE(id.empty()) << demo_->text();
  Xdotool({"windowsize", "--sync", id, "1000", "480"});
  ASSERT_EQ(WindowSize(id), std::make_pair(1000, 480));
  // 480 lines high: twice enlarged, 640 wide, centred.
  EXPECT_GT(ShownFrame(id, {180, 0, 640, 480}), 0);

  PressKey(id, "q");
  ExpectClosedNormally();
}

// Every picture is a whole frame: one drawn only where the page changed
// since the one before must still equal the renderer's frame everywhere, so
// that several pictures in a row are each some frame, later and later.
TEST_F(DemoWindowTest, PicturesInARowAreEachAnExactLaterFrame) {
  StartDemo();
  const std::string id = FindWindow();
  ASSERT_FALSE(id.empty()) << demo_->text();
  int last = 0;
  for (int shot = 0; shot < 5; ++shot) {
    const int frame = ShownFrame(id, {0, 0, 960, 720});
    ASSERT_GT(frame, last) << "picture " << shot << " is no later frame";
    last = frame;
    std::this_thread::sleep_for(milliseconds(120));
  }
  PressKey(id, "q");
  ExpectClosedNormally();
}

// Resized to any size, the window shows the picture at the largest whole
// factor that fits, centred, black around: every page pixel an N x N block.
struct ResizeCase {
  const char* name;
  int width, height;
};

class ResizedWindowTest : public DemoWindowTest,
                          public ::testing::WithParamInterface<std::vector<ResizeCase>> {
 protected:
  std::pair<int, int> ServerSize() const override { return {1600, 1200}; }
};

TEST_P(ResizedWindowTest, KeepsTheLargestWholeFactorCentredOnBlack) {
  StartDemo();
  const std::string id = FindWindow();
  ASSERT_FALSE(id.empty()) << demo_->text();
  Xdotool({"windowmove", "--sync", id, "0", "0"});
  for (const ResizeCase& size : GetParam()) {
    Xdotool({"windowsize", "--sync", id, std::to_string(size.width), std::to_string(size.height)});
    ASSERT_EQ(WindowSize(id), std::make_pair(size.width, size.height)) << size.name;
    const platform::screens::Rect box =
        platform::screens::WindowPictureRect(size.width, size.height);
    EXPECT_GT(ShownFrame(id, box), 0) << size.name << ": no frame at " << box.w / 320 << "x in "
                                      << size.width << " x " << size.height;
  }
  PressKey(id, "q");
  ExpectClosedNormally();
}

// One demo through a row of sizes: the first three once showed 1.67, 2.19
// and 4.8 times enlarged pixels.
INSTANTIATE_TEST_SUITE_P(Sizes, ResizedWindowTest,
                         ::testing::Values(std::vector<ResizeCase>{
                             {"WideAndShort", 1000, 400},
                             {"Square", 700, 700},
                             {"LargerThanFourTimes", 1500, 1150},
                             {"OnePixelShortOfThrice", 959, 720},
                             {"ExactlyTwice", 640, 480},
                             {"OddSizes", 333, 251}}));

}  // namespace
}  // namespace window_test
