// The terminal as a screen: each shown page drawn as a picture on the
// alternate screen, with the cursor hidden, at the size the terminal has.
//
// A terminal can take far longer to draw a picture than a retrace lasts. The
// pace of the frames never waits for it: a picture's bytes are written only
// while the frame still has time before its retrace, the rest carried into
// the following frames, and a new picture is made only once the last one is
// out. Pictures of the frames in between are skipped.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/screens/geometry.h"
#include "platform/screens/retrace.h"
#include "platform/screens/screens.h"
#include "platform/screens/terminal_picture.h"
#include "platform/terminal_hooks.h"

namespace platform::screens {
namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Entered on open and on every return from a suspension: the alternate
// screen, cleared, the cursor hidden, no automatic wrap at the right edge.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[2J";
// Put back on every way out. The string terminator first ends any picture
// cut off in the middle; then synchronised output, attributes, wrap, cursor
// and the main screen come back.
constexpr std::string_view kLeave = "\x1b\\\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr std::string_view kLeaveKitty =
    "\x1b\\\x1b_Ga=d,d=A\x1b\\\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
// Terminals that know it show a picture whole, not row by row; the others
// ignore it.
constexpr std::string_view kBeginUpdate = "\x1b[?2026h";
constexpr std::string_view kEndUpdate = "\x1b[?2026l";
// Kitty keeps every image it was sent; the last one goes before the next.
constexpr std::string_view kDeleteKittyImages = "\x1b_Ga=d,d=A\x1b\\";

// Writes go out in pieces of this size, so that a slow terminal holds up a
// frame by at most the time it takes to take one piece.
constexpr std::size_t kWritePiece = 4096;
// However long pictures take to make, one is made at least this often.
constexpr int kMostFramesWithoutPicture = 30;

struct TerminalState {
  ChafaTermInfo* term_info = nullptr;
  TerminalMode mode;
  std::unique_ptr<TerminalPictureMaker> maker;
  std::string pending;  // the bytes of the picture still to be written
  std::size_t written = 0;
  nanoseconds making_cost{};  // how long the last picture took to make
  int frames_without_picture = 0;
  bool broken = false;        // the terminal stopped taking output
  struct sigaction old_winch {};
};

TerminalState state;
Pacer pacer;

// Set by the signal handlers, read by Present.
volatile sig_atomic_t size_changed = 0;
volatile sig_atomic_t reentered = 0;
const char* volatile leave_text = kLeave.data();
volatile std::size_t leave_length = kLeave.size();

void WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The hooks run inside signal handlers: write(2) and flags only.
void LeaveHook() {
  std::size_t done = 0;
  while (done < leave_length) {
    const ssize_t n = write(STDOUT_FILENO, leave_text + done, leave_length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void ReenterHook() {
  std::size_t done = 0;
  while (done < kEnter.size()) {
    const ssize_t n = write(STDOUT_FILENO, kEnter.data() + done, kEnter.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  reentered = 1;
}

void OnWindowChange(int) {
  size_changed = 1;
}

TerminalPicture CurrentPlace() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    size.ws_col = 80;
    size.ws_row = 24;
    size.ws_xpixel = size.ws_ypixel = 0;
  }
  // Pixel pictures leave the bottom row free: the cursor ends below them.
  const int reserved = state.mode.graphics == TerminalGraphics::kSymbols ? 0 : 1;
  return FitTerminalPicture(size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel, reserved);
}

// A new size, or a return from a suspension: everything is drawn afresh.
void Restart() {
  state.maker = std::make_unique<TerminalPictureMaker>(state.term_info, state.mode, CurrentPlace());
  state.pending.clear();
  state.written = 0;
  WriteAll("\x1b[2J");
}

// Starts on the next picture while the last one is out and there is time
// left to make one before the retrace.
void MakePicture(const std::uint8_t* page, const std::uint8_t* palette, RetraceTime retrace) {
  const RetraceTime start = pacer.Now();
  if (start + state.making_cost > retrace &&
      state.frames_without_picture < kMostFramesWithoutPicture) {
    ++state.frames_without_picture;
    return;
  }
  state.frames_without_picture = 0;
  state.pending.clear();
  state.written = 0;
  state.pending += kBeginUpdate;
  if (state.mode.graphics == TerminalGraphics::kKitty) state.pending += kDeleteKittyImages;
  state.maker->Make(page, palette, state.pending);
  state.pending += kEndUpdate;
  // A picture that once took long is not attempted again with little time
  // left, but a faster one soon lowers the estimate again.
  state.making_cost = pacer.Now() - start;
}

// Writes what the terminal takes of the picture until the retrace.
void WriteUntil(RetraceTime retrace) {
  while (state.written < state.pending.size()) {
    const nanoseconds left = retrace - pacer.Now();
    if (left <= nanoseconds::zero()) return;
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    const int ready = poll(&out, 1, static_cast<int>(duration_cast<milliseconds>(left).count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return;
    if (ready < 0 || (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      state.broken = true;
      return;
    }
    const std::size_t piece = std::min(kWritePiece, state.pending.size() - state.written);
    const ssize_t n = write(STDOUT_FILENO, state.pending.data() + state.written, piece);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      state.broken = true;
      return;
    }
    state.written += static_cast<std::size_t>(n);
  }
}

void Open() {
  pacer.Start();
  std::fflush(stdout);
  gchar** envp = g_get_environ();
  state.term_info = chafa_term_db_detect(chafa_term_db_get_default(), envp);
  state.mode = DetectTerminalMode(state.term_info, envp);
  g_strfreev(envp);
  if (state.mode.graphics == TerminalGraphics::kKitty) {
    leave_text = kLeaveKitty.data();
    leave_length = kLeaveKitty.size();
  }

  struct sigaction winch {};
  winch.sa_handler = OnWindowChange;
  sigemptyset(&winch.sa_mask);
  winch.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &winch, &state.old_winch);

  WriteAll(kEnter);
  SetTerminalScreenHooks(LeaveHook, ReenterHook);
  size_changed = 0;
  reentered = 0;
  Restart();
}

void Present(const std::uint8_t* page, const std::uint8_t* palette) {
  const RetraceTime retrace = pacer.ScheduleNext();
  if (!state.broken) {
    if (size_changed || reentered) {
      size_changed = 0;
      reentered = 0;
      Restart();
    }
    if (state.written == state.pending.size()) MakePicture(page, palette, retrace);
    WriteUntil(retrace);
  }
  pacer.WaitUntil(retrace);
}

void Close() {
  LeaveHook();
  SetTerminalScreenHooks(nullptr, nullptr);
  sigaction(SIGWINCH, &state.old_winch, nullptr);
  state.maker.reset();
  if (state.term_info != nullptr) chafa_term_info_unref(state.term_info);
  state = TerminalState{};
}

constexpr KitScreen kTerminalScreen{Open, Present, Close};

}  // namespace

const KitScreen* TerminalScreen() {
  if (isatty(STDOUT_FILENO) == 0) return nullptr;
  // A terminal that cannot move its cursor cannot hold a picture.
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return nullptr;
  return &kTerminalScreen;
}

}  // namespace platform::screens
