/*
 * Starts an Xvfb process for a test, decodes the window dumps taken from it, and asks windows on
 * it to close. The constructor passes Xvfb the write end of a pipe and waits for the display
 * number to come back; that number becomes the name clients connect with. The destructor ends the
 * process. DecodeXwd works on bytes alone and needs no server, while AskWindowToClose opens a
 * connection of its own.
 */
#include "x_server.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "exec.h"
#include "process.h"

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// The end of a process that should end by itself; killed at the deadline.
void Stop(pid_t pid, std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  while (Clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    // With no descriptors to watch, poll is just a sleep of 5 ms.
    poll(nullptr, 0, 5);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Reads big-endian word number `index`: bytes 00 00 01 40 give 320. There is no length check here;
// DecodeXwd first makes sure of 100 bytes, which covers indexes 0 to 24.
std::uint32_t Field(const std::string& bytes, int index) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * index;
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

XServer::XServer(int width, int height, int depth) {
  int ready[2];
  if (pipe(ready) != 0) {
    error_ = "pipe failed";
    return;
  }
  const std::vector<std::string> args = {
      "Xvfb",
      "-displayfd",
      std::to_string(ready[1]),
      "-screen",
      "0",
      std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth),
      "-nolisten",
      "tcp",
      "-noreset"};
  const std::vector<std::string> env = TestEnvironment();
  std::vector<char*> argv = internal::ArgumentPointers(args);
  std::vector<char*> envp = internal::ArgumentPointers(env);
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDIN_FILENO);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    internal::Exec(argv.data(), envp.data());
  }
  // The parent must give up its copy of the write end. Otherwise read would never report the end
  // of the pipe when Xvfb dies, and the loop below would run to its deadline.
  close(ready[1]);
  // Xvfb writes its display number once it takes connections.
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // The number may arrive in pieces, so it is complete only at the newline. The short poll lets
  // the deadline be checked about ten times a second.
  while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
    pollfd in{ready[0], POLLIN, 0};
    if (poll(&in, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(ready[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    error_ = "Xvfb did not start (is it installed?)";
    return;
  }
  number.resize(number.find('\n'));
  // "99\n" becomes ":99". ok() tests this string, so it is filled on success alone.
  display_ = ':';
  display_ += number;
}

XServer::~XServer() {
  // The guard matters: kill with -1 would signal every process this user may signal.
  if (pid_ <= 0) return;
  // A server a test has stopped must run again to end.
  kill(pid_, SIGCONT);
  kill(pid_, SIGTERM);
  Stop(pid_, std::chrono::seconds(3));
}

Image DecodeXwd(const std::string& bytes) {
  Image image;
  // The header: 25 big-endian 32-bit fields, then the window name, then
  // ncolors colour entries of 12 bytes, then the pixels.
  if (bytes.size() < 100) return image;
  const std::uint32_t header_size = Field(bytes, 0);
  const std::uint32_t pixmap_format = Field(bytes, 2);
  const std::uint32_t width = Field(bytes, 4), height = Field(bytes, 5);
  const std::uint32_t byte_order = Field(bytes, 7);
  const std::uint32_t bits_per_pixel = Field(bytes, 11);
  const std::uint32_t bytes_per_line = Field(bytes, 12);
  const std::uint32_t red_mask = Field(bytes, 14), green_mask = Field(bytes, 15),
                      blue_mask = Field(bytes, 16);
  const std::uint32_t colours = Field(bytes, 19);
  constexpr std::uint32_t kZPixmap = 2;
  if (pixmap_format != kZPixmap || bits_per_pixel != 32 || red_mask != 0xff0000 ||
      green_mask != 0xff00 || blue_mask != 0xff || width == 0 || height == 0 || width > 10000 ||
      height > 10000)
    return image;
  // The header size counts the window name too. With a header of 107 bytes and 256 colours the
  // pixels start at 107 + 3072 = 3179.
  const std::size_t start = std::size_t{header_size} + std::size_t{colours} * 12;
  // Rows may be padded, so the stride can exceed width * 4 but not fall below it. Both tests
  // together keep the pixel reads below inside the data.
  if (bytes.size() < start + std::size_t{bytes_per_line} * height || bytes_per_line < width * 4)
    return image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.rgb.resize(std::size_t{width} * height * 3);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto* p =
          reinterpret_cast<const unsigned char*>(bytes.data()) + start + y * bytes_per_line + 4 * x;
      // Byte order 0 is least significant first: the pixel 0x102030 lies as 30 20 10 00, and in
      // the other order as 00 10 20 30. The fourth byte is no colour and is left out.
      const std::uint32_t pixel =
          byte_order == 0
              ? (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16)
              : (std::uint32_t{p[3]} | std::uint32_t{p[2]} << 8 | std::uint32_t{p[1]} << 16);
      std::uint8_t* out = &image.rgb[(std::size_t{y} * width + x) * 3];
      out[0] = static_cast<std::uint8_t>(pixel >> 16);
      out[1] = static_cast<std::uint8_t>(pixel >> 8);
      out[2] = static_cast<std::uint8_t>(pixel);
    }
  }
  return image;
}

bool AskWindowToClose(const std::string& display, unsigned long window) {
  Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // An empty event mask sends the message to the client that created the window. True means the
  // request was sent, not that the window has closed.
  const bool sent = XSendEvent(connection, window, False, NoEventMask, &event) != 0;
  XFlush(connection);
  XCloseDisplay(connection);
  return sent;
}

}  // namespace test_support
