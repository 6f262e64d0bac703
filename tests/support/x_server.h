#pragma once
// A private X server for one test, what its windows show, and a request to
// close one. Programs run on it through Program or RunCommand with
// TestEnvironment("dumb", server.display()).
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// Xvfb on a display number of its own choosing, with one screen of the given
// size and depth in bits; stopped when this goes.
class XServer {
 public:
  XServer(int width, int height, int depth = 24);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"
  const std::string& error() const { return error_; }
  // For tests that stop or kill the server to see what its clients do.
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

// A screenshot in 8-bit red, green, blue, row by row.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// Decodes xwd's output for a 24- or 32-bit TrueColor window. Empty on
// anything else.
Image DecodeXwd(const std::string& bytes);

// Keeps a screenshot where a person can look at it after the run: a PPM
// named `name` in the test's temporary folder, whose path is printed.
void SaveForLooking(const Image& shot, const std::string& name);

// The exact pages shown after frames 1 to `frames` of `object`, as
// `v10 render --frames N -o -` writes them: 76,800 bytes a frame. Empty
// when the renderer fails.
std::string ExactPages(const std::string& v10_binary, const std::string& object, int frames);

// Asks the window to close, as a window manager does when its close button
// is pressed (WM_DELETE_WINDOW).
bool AskWindowToClose(const std::string& display, unsigned long window);

}  // namespace test_support
