/*
 * Starts an X server and other programs as child processes for window tests, decodes a window dump
 * into pixels and sends a close request over Xlib. Children are forked, wired to pipes and handed
 * to Exec, which does not return; the parent then reads their output up to a deadline and reaps
 * them. An XServer's display string is turned into a child's environment by EnvironmentFor, which
 * serves both RunCommand and Program. A status of 128 or more can stand for a death by signal, and
 * -1 for no status at all.
 */
#include "x_session.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace window_test {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers reach into the strings themselves, so the vector passed in must outlive the result
// and stay unchanged. The closing null is what tells exec where the list ends.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// execvpe looks argv[0] up in the PATH of the new environment; the test's
// own PATH is the one to search.
[[noreturn]] void Exec(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<char*> args = Pointers(argv);
  std::vector<char*> envp = Pointers(env);
  execvpe(args[0], args.data(), envp.data());
  // _exit skips the exit handlers and the buffered output that fork copied from the test, which
  // exit would run and flush a second time.
  _exit(127);
}

// Polls every 5 ms because waitpid has no timeout of its own. An exit with 3 gives 3 and a death
// by signal 9 gives 128 + 9 = 137, which leaves -1 free for a child that has not ended. The child
// is looked at before the clock, so one that has already ended is still reported when the deadline
// has passed.
int WaitFor(pid_t pid, Clock::time_point deadline) {
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0) return -1;
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Kill(pid_t pid) {
  kill(pid, SIGKILL);
  // Reaps the child, which would otherwise stay a zombie. Blocking is acceptable here because
  // SIGKILL cannot be caught or ignored.
  waitpid(pid, nullptr, 0);
}

// Reads the 32-bit big-endian number at byte 4 * index; index 5 covers bytes 20 to 23. The caller
// checks that the string is long enough.
std::uint32_t Field(const std::string& bytes, int index) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * index;
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

XServer::XServer(int width, int height) {
  int ready[2];
  if (pipe(ready) != 0) {
    error_ = "pipe failed";
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDIN_FILENO);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The pipe was made without close-on-exec, so its write end keeps the same number in Xvfb and
    // can be named on the command line.
    Exec({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", screen, "-nolisten",
          "tcp", "-noreset"},
         EnvironmentFor(""));
  }
  // With a write end still open here, the loop below would not see the end of file when Xvfb exits
  // early and would wait the full ten seconds.
  close(ready[1]);
  // Xvfb writes its display number once it takes connections.
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
    pollfd in{ready[0], POLLIN, 0};
    // The short poll brings the loop back to the deadline check at least every 100 ms while
    // nothing arrives.
    if (poll(&in, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(ready[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  close(ready[0]);
  // display_ stays empty on this path, so ok() is false. pid_ is kept, and the destructor still
  // ends the process.
  if (number.find('\n') == std::string::npos) {
    error_ = "Xvfb did not start (is it installed?)";
    return;
  }
  // Cuts the line end and whatever follows it: "99\n" becomes "99", and the display ":99".
  number.resize(number.find('\n'));
  display_ = ':';
  display_ += number;
}

XServer::~XServer() {
  if (pid_ <= 0) return;
  // SIGTERM comes first because it lets the server remove its socket and lock file; SIGKILL
  // follows only if it has not ended after three seconds.
  kill(pid_, SIGTERM);
  if (WaitFor(pid_, Clock::now() + std::chrono::seconds(3)) < 0) Kill(pid_);
}

std::vector<std::string> EnvironmentFor(const std::string& display) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    // Compares whole names, so dropping TERM leaves a variable such as TERMINFO in place.
    const std::string name = variable.substr(0, variable.find('='));
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "TERM" ||
        name == "SDL_VIDEODRIVER" || name == "XAUTHORITY")
      continue;
    env.push_back(variable);
  }
  // An empty display leaves DISPLAY out altogether, which is how XServer starts Xvfb itself.
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  env.push_back("TERM=dumb");
  return env;
}

CommandResult RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         std::chrono::milliseconds timeout) {
  CommandResult result;
  int out[2];
  if (pipe(out) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    dup2(out[1], STDOUT_FILENO);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDIN_FILENO);
    dup2(devnull, STDERR_FILENO);
    Exec(argv, env);
  }
  // The read below reports the end of output only once every write end is closed, this process's
  // copy included.
  close(out[1]);
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd in{out[0], POLLIN, 0};
    // A timeout or an interrupted poll goes round again, where the time left is worked out afresh,
    // so interruptions do not stretch the deadline.
    if (poll(&in, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[65536];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  // Output and exit share one deadline. A program that closes its output but keeps running gets
  // only the time that is left, then is killed with status -1; what it had printed is kept.
  result.status = WaitFor(pid, deadline);
  if (result.status < 0) Kill(pid);
  return result;
}

Program::Program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& directory) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(in[0]);
    // A write end left open in the program would keep its own standard input from ever reaching
    // the end.
    close(in[1]);
    close(out[0]);
    close(out[1]);
    if (chdir(directory.c_str()) != 0) _exit(126);
    Exec(argv, env);
  }
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  output_fd_ = out[0];
  // Drain reads until nothing is left, and without O_NONBLOCK its last read would block while the
  // program is silent.
  fcntl(output_fd_, F_SETFL, fcntl(output_fd_, F_GETFL) | O_NONBLOCK);
  // Write may reach a program that has already ended; with SIGPIPE ignored the write fails with an
  // error instead of killing the test.
  signal(SIGPIPE, SIG_IGN);
}

Program::~Program() {
  if (input_ >= 0) close(input_);
  // A set status_ means the child has been reaped. Its pid may then belong to another process and
  // must not be signalled.
  if (pid_ > 0 && !status_) Kill(pid_);
  if (output_fd_ >= 0) close(output_fd_);
}

void Program::Write(const std::string& bytes) {
  if (input_ >= 0) (void)!write(input_, bytes.data(), bytes.size());
}

// Waits up to timeout_ms for the first bytes, then takes all that are there. With 0 it only
// collects what has already arrived.
void Program::Drain(int timeout_ms) {
  pollfd in{output_fd_, POLLIN, 0};
  if (poll(&in, 1, timeout_ms) <= 0) return;
  char buffer[4096];
  for (ssize_t n; (n = read(output_fd_, buffer, sizeof buffer)) > 0;)
    output_.append(buffer, static_cast<std::size_t>(n));
}

// Collects output on each call, so a program polled this way does not stall on a full pipe. The
// status is stored at the first successful waitpid, since a child can be reaped only once.
bool Program::Running() {
  Drain(0);
  if (status_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

int Program::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Running() && Clock::now() < deadline) Drain(10);
  // Picks up what the program wrote between the last read and its end.
  Drain(0);
  return status_.value_or(-1);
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
  // The header size in the file includes the window name. With 108 bytes of header and 256 colours
  // the pixels start at 108 + 256 * 12 = 3180.
  const std::size_t start = std::size_t{header_size} + std::size_t{colours} * 12;
  // Everything the loops read lies within the range checked here. The sums use size_t so that
  // large header values do not wrap at 32 bits, and width * 4 is at most 40000 after the check
  // above.
  if (bytes.size() < start + std::size_t{bytes_per_line} * height || bytes_per_line < width * 4)
    return image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.rgb.resize(std::size_t{width} * height * 3);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Rows are bytes_per_line apart, which may be more than width * 4 when they are padded.
      const auto* p =
          reinterpret_cast<const unsigned char*>(bytes.data()) + start + y * bytes_per_line + 4 * x;
      // Either byte order ends up as 0xRRGGBB. With byte_order 0 the bytes 33 22 11 00 (hex) give
      // 0x112233, stored as 11, 22, 33; the fourth byte is ignored.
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
  // With no event mask the event goes to the client that created the window. True means that the
  // request was sent, not that the window has closed.
  const bool sent = XSendEvent(connection, window, False, NoEventMask, &event) != 0;
  XFlush(connection);
  XCloseDisplay(connection);
  return sent;
}

}  // namespace window_test
