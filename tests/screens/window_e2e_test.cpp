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
#include "process.h"
#include "program.h"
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

constexpr int kPicturePixels = 320 * 240;
// The animation runs about 60 frames a second; the screenshots come within
// the first seconds of it.
constexpr int kReferenceFrames = 600;

// The frames the headless renderer shows for the cube, each as RGB colours.
class ReferenceFrames {
 public:
  bool Load() {
    const test_support::CommandResult render =
        RunCommand({V10_BINARY, "render", LUMITRAX_OBJECTS_DIR "/cube.v10", "--frames",
                    std::to_string(kReferenceFrames), "-o", "-"});
    if (render.ShellStatus() != 0 ||
        render.out.size() != std::size_t{kReferenceFrames} * kPicturePixels)
      return false;
    indices_ = render.out;
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c)
        colours_[i][c] =
            platform::screens::ExpandComponent(static_cast<std::uint8_t>(palette[3 * i + c]));
    return true;
  }

  // The frame (from 1) that the picture inside `box` of the screenshot shows,
  // enlarged by box.w / 320 and with only black around it; 0 when none does.
  int Match(const Image& shot, const platform::screens::Rect& box) const {
    if (box.w % 320 != 0 || box.w / 320 != box.h / 240 || box.x + box.w > shot.width ||
        box.y + box.h > shot.height)
      return 0;
    const int scale = box.w / 320;
    // Every enlarged pixel must be one colour, and the bands black.
    std::vector<std::uint8_t> small(std::size_t{kPicturePixels} * 3);
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        const std::uint8_t* p = &shot.rgb[(std::size_t(y) * shot.width + x) * 3];
        const bool inside = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
        if (!inside) {
          if (p[0] != 0 || p[1] != 0 || p[2] != 0) return 0;
          continue;
        }
        std::uint8_t* q =
            &small[(std::size_t((y - box.y) / scale) * 320 + (x - box.x) / scale) * 3];
        if ((x - box.x) % scale == 0 && (y - box.y) % scale == 0) {
          q[0] = p[0], q[1] = p[1], q[2] = p[2];
        } else if (q[0] != p[0] || q[1] != p[1] || q[2] != p[2]) {
          return 0;
        }
      }
    }
    for (int frame = 0; frame < kReferenceFrames; ++frame) {
      const char* indices = indices_.data() + std::size_t(frame) * kPicturePixels;
      bool same = true;
      for (int i = 0; i < kPicturePixels && same; ++i) {
        const auto& colour = colours_[static_cast<std::uint8_t>(indices[i])];
        same = colour[0] == small[3 * i] && colour[1] == small[3 * i + 1] &&
               colour[2] == small[3 * i + 2];
      }
      if (same) return frame + 1;
    }
    return 0;
  }

 private:
  std::string indices_;
  std::array<std::array<std::uint8_t, 3>, 256> colours_{};
};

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
    server_ = std::make_unique<XServer>(1024, 768);
    ASSERT_TRUE(server_->ok()) << server_->error();
    env_ = TestEnvironment("dumb", server_->display());
  }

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

}  // namespace
}  // namespace window_test
