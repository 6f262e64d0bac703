// The real demo in kitty on a private X server (kitty draws with OpenGL,
// here Mesa's software renderer), with no display for the demo itself: the
// terminal's answer to the kitty graphics query gets it images, which kitty
// scales into the picture's cells. kitty's log shows whether anything the
// demo sent did not parse, and what it did.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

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

TEST(KittyTest, DrawsTheTorusAsImagesInTheMiddle) {
  test_support::XServer server(1024, 768);
  ASSERT_TRUE(server.ok()) << server.error();
  std::vector<std::string> env = test_support::TestEnvironment("dumb", server.display());
  test_support::SetVariable(env, "LIBGL_ALWAYS_SOFTWARE", "1");
  const auto X = [&](const std::vector<std::string>& argv) {
    return RunCommand(argv, {.env = env, .patience = seconds(20)});
  };
  test_support::Program kitty(test_support::ProgramOptions{
      .argv = {"kitty", "--config", "NONE", "--dump-commands", "-o", "remember_window_size=no",
               "-o", "initial_window_width=800", "-o", "initial_window_height=600", "/bin/sh", "-c",
               "unset DISPLAY; cd " LUMITRAX_OBJECTS_DIR " && exec " LUMITRAX_BINARY},
      .env = env,
      .terminal = test_support::Terminal::kPipes,
  });
  ASSERT_TRUE(kitty.ok());
  ASSERT_EQ(X({"xdotool", "search", "--sync", "--class", "kitty"}).ShellStatus(), 0);
  X({"xdotool", "mousemove", "400", "300"});
  std::this_thread::sleep_for(milliseconds(1500));  // kitty's start, the listing
  X({"xdotool", "type", "--delay", "5", "torus.v10\r"});
  std::this_thread::sleep_for(milliseconds(300));
  X({"xdotool", "key", "space"});

  // The torus spins about the middle of the window, on black.
  bool seen = false;
  for (int attempt = 0; attempt < 30 && !seen; ++attempt) {
    std::this_thread::sleep_for(milliseconds(200));
    // xwd describes the screen in a way its decoder does not take once
    // kitty's OpenGL is up; ImageMagick gives the plain pixels.
    const test_support::CommandResult grab =
        X({"import", "-window", "root", "-depth", "8", "rgb:-"});
    ASSERT_EQ(grab.out.size(), std::size_t{1024} * 768 * 3) << grab.err;
    Image shot;
    shot.width = 1024;
    shot.height = 768;
    shot.rgb.assign(grab.out.begin(), grab.out.end());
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

  X({"xdotool", "key", "q"});
  EXPECT_TRUE(kitty.WaitForExit(seconds(10)).has_value());
  // kitty logs what it cannot parse; it does not know the RGB capability
  // the demo asks after, and says so.
  std::string errors;
  const std::string& log = kitty.output();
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

}  // namespace
}  // namespace screens_test
