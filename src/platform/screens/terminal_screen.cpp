// The terminal as a screen: each shown page drawn as a picture on the
// alternate screen, with the cursor hidden, at the size the terminal has.
//
// Making a picture and getting a terminal to take it can both last far
// longer than a retrace. The pace of the frames waits for neither: pictures
// are made on a worker thread, and their bytes are written only while the
// frame still has time before its retrace, the rest carried into the
// following frames. A new page is handed to the worker only when it is free,
// so the pictures of the frames in between are skipped.
#include <fcntl.h>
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
#include <string>
#include <string_view>

#include "platform/console/screen_hooks.h"
#include "platform/screens/geometry.h"
#include "platform/screens/picture_worker.h"
#include "platform/screens/retrace.h"
#include "platform/screens/screens.h"
#include "platform/screens/terminal_picture.h"

namespace platform::screens {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Entered on open and on every return from a suspension: the alternate
// screen, the cursor hidden, no automatic wrap at the right edge. Clearing
// follows with the first picture.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// Put back on every way out. The string terminator first ends any picture
// cut off in the middle; then synchronised output, attributes, wrap, cursor
// and the main screen come back.
constexpr std::string_view kLeave = "\x1b\\\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr std::string_view kLeaveKitty =
    "\x1b\\\x1b_Ga=d,d=A\x1b\\\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// Pictures go out through a descriptor of their own on the terminal, opened
// non-blocking: the shared standard output (and with it standard input) stays
// blocking. Where the terminal cannot be opened by name, standard output is
// used in small pieces, so that a slow terminal holds up a frame by little.
constexpr std::size_t kWritePiece = 65536;
constexpr std::size_t kBlockingWritePiece = 512;

struct TerminalState {
  ChafaTermInfo* term_info = nullptr;
  TerminalMode mode;
  TerminalPicture place;
  PictureWorker* worker = nullptr;  // made at open, ended at close
  int out = -1;                     // where pictures are written
  std::string pending;              // the bytes of the picture being written
  std::size_t written = 0;
  bool broken = false;  // the terminal stopped taking output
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
  state.place = CurrentPlace();
  state.worker->Discard();
  state.pending.clear();
  state.written = 0;
  // A picture cut off in the middle is ended first, so that the clearing
  // is not taken as part of it.
  WriteAll("\x1b\\\x1b[?2026l\x1b[0m\x1b[2J");
}

// Writes what the terminal takes of the picture until the retrace.
void WriteUntil(RetraceTime retrace) {
  const bool blocking = state.out == STDOUT_FILENO;
  while (state.written < state.pending.size()) {
    const nanoseconds left = retrace - pacer.Now();
    if (left <= nanoseconds::zero()) return;
    const std::size_t piece = std::min(blocking ? kBlockingWritePiece : kWritePiece,
                                       state.pending.size() - state.written);
    const ssize_t n = write(state.out, state.pending.data() + state.written, piece);
    if (n > 0) {
      state.written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      state.broken = true;
      return;
    }
    // Full: wait until the terminal has taken some, or the retrace comes.
    pollfd out{state.out, POLLOUT, 0};
    const int ready = poll(&out, 1, static_cast<int>(duration_cast<milliseconds>(left).count()));
    if (ready > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) state.broken = true;
    if (ready == 0 || state.broken) return;
  }
}

// A descriptor of our own on the terminal of standard output.
int OpenPictureOutput() {
  const char* name = ttyname(STDOUT_FILENO);
  const int fd = name == nullptr ? -1 : open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  return fd >= 0 ? fd : STDOUT_FILENO;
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

  state.worker = new PictureWorker(state.term_info, state.mode);
  state.out = OpenPictureOutput();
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
    // The next picture goes out once the last one is all written; then the
    // worker is free for this page.
    if (state.written == state.pending.size() && state.worker->Take(state.pending))
      state.written = 0;
    state.worker->Offer(page, palette, state.place);
    WriteUntil(retrace);
  }
  pacer.WaitUntil(retrace);
}

void Close() {
  LeaveHook();
  SetTerminalScreenHooks(nullptr, nullptr);
  sigaction(SIGWINCH, &state.old_winch, nullptr);
  delete state.worker;
  if (state.out >= 0 && state.out != STDOUT_FILENO) close(state.out);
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
