// The private X server and the screenshot decoder the window tests compare
// frames with.
#include <gtest/gtest.h>

#include <cstdint>

#include "process.h"
#include "x_server.h"

// Last: Xlib defines macros (None, Bool, Status) that gtest's headers use
// as names.
#include <X11/Xlib.h>

namespace test_support {
namespace {

// Paints the root window in one colour, given as 0xRRGGBB.
bool PaintRoot(const std::string& display, unsigned long rgb) {
  Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr) return false;
  const Window root = DefaultRootWindow(connection);
  XSetWindowBackground(connection, root, rgb);  // a TrueColor pixel is its RGB
  XClearWindow(connection, root);
  XSync(connection, False);
  XCloseDisplay(connection);
  return true;
}

TEST(XServerTest, AScreenshotDecodesToItsSizeAndColours) {
  XServer server(64, 48);
  ASSERT_TRUE(server.ok()) << server.error();
  ASSERT_TRUE(PaintRoot(server.display(), 0x102030));
  const CommandResult shot =
      RunCommand({"xwd", "-root", "-silent"}, {.env = TestEnvironment("dumb", server.display())});
  ASSERT_EQ(shot.status, ExitStatus::Code(0)) << shot.err;
  const Image image = DecodeXwd(shot.out);
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.height, 48);
  EXPECT_EQ(image.rgb.size(), 64u * 48u * 3u);
  for (std::size_t i = 0; i < image.rgb.size(); i += 3) {
    ASSERT_EQ(image.rgb[i], 0x10) << "red of pixel " << i / 3;
    ASSERT_EQ(image.rgb[i + 1], 0x20) << "green of pixel " << i / 3;
    ASSERT_EQ(image.rgb[i + 2], 0x30) << "blue of pixel " << i / 3;
  }
}

TEST(XServerTest, DecodingRefusesWhatIsNotAScreenshot) {
  EXPECT_EQ(DecodeXwd("").width, 0);
  EXPECT_EQ(DecodeXwd(std::string(200, '\xff')).width, 0);
}

}  // namespace
}  // namespace test_support
