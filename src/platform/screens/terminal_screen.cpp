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
#include <cstdint>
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
// Put back on every way out: attributes, a clear screen (all that is left
// where the terminal has no alternate screen, with the cursor at the start
// of a line), wrap, cursor and the main screen.
constexpr std::string_view kLeave = "\x1b[0m\x1b[H\x1b[2J\x1b[?7h\x1b[?25h\x1b[?1049l";
// Ends a picture cut off in the middle: the string terminator ends a sixel
// or kitty string, and the synchronised update ends. Sent only then, since
// terminals log them as errors anywhere else.
constexpr std::string_view kEndCutPicture = "\x1b\\\x1b[?2026l";
constexpr std::string_view kDeleteKittyImages = "\x1b_Ga=d,d=A\x1b\\";
// The terminal's default background, black while the demo draws (the
// border around the cells too), and put back: set as the terminal reported
// it, then reset, so that a terminal that takes the reset follows its theme
// again, and one that does not has its colour back.
constexpr std::string_view kBlackDefaultBackground = "\x1b]11;rgb:0000/0000/0000\x1b\\";
constexpr std::string_view kResetDefaultBackground = "\x1b]111\x1b\\";

// A cell size to assume when the terminal tells none: small, so that a
// sixel picture is never larger on screen than the rows kept for it.
constexpr int kGuessedCellWidth = 6;
constexpr int kGuessedCellHeight = 12;
// The largest sixel picture to assume when the terminal does not say:
// xterm's default, and xterm does not answer the question.
constexpr int kGuessedSixelLimit = 1000;

// Pictures go out through a descriptor of their own on the terminal, opened
// non-blocking: the shared standard output (and with it standard input) stays
// blocking. Where the terminal cannot be opened by name, standard output is
// used in small pieces, so that a slow terminal holds up a frame by little.
constexpr std::size_t kWritePiece = 65536;
constexpr std::size_t kBlockingWritePiece = 512;

struct TerminalState {
  TerminalAnswers answers;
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
// Set while a picture is partly written; read by the leave hook.
volatile sig_atomic_t picture_cut = 0;

// What the hooks write, made at open before the hooks are registered.
struct HookText {
  char bytes[256] = {};
  std::size_t length = 0;
  void Set(std::string_view text) {
    length = std::min(text.size(), sizeof bytes);
    std::memcpy(bytes, text.data(), length);
  }
};
HookText enter_text, leave_text;

// Signal-safe: write(2) only.
void WriteAll(const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(STDOUT_FILENO, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

void WriteAll(std::string_view bytes) {
  WriteAll(bytes.data(), bytes.size());
}

// The hooks run inside signal handlers: write(2) and flags only.
void LeaveHook() {
  if (picture_cut) WriteAll(kEndCutPicture.data(), kEndCutPicture.size());
  picture_cut = 0;
  WriteAll(leave_text.bytes, leave_text.length);
}

void ReenterHook() {
  WriteAll(enter_text.bytes, enter_text.length);
  reentered = 1;
}

// A colour as the terminal reported it is written back only when it looks
// like one ("rgb:ffff/ffff/ffff", "#fff"): nothing else goes to the terminal.
bool IsColourSpecification(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' ||
           c == '/' || c == '#' || c == '.';
  });
}

// The texts of entering and leaving for this terminal.
void MakeHookTexts() {
  std::string enter(kEnter), leave;
  if (state.mode.graphics == TerminalGraphics::kKitty) leave += kDeleteKittyImages;
  leave += kLeave;
  if (IsColourSpecification(state.answers.background)) {
    enter += kBlackDefaultBackground;
    leave += "\x1b]11;";
    leave += state.answers.background;
    leave += "\x1b\\";
    leave += kResetDefaultBackground;
  }
  enter_text.Set(enter);
  leave_text.Set(leave);
}

void OnWindowChange(int) {
  size_changed = 1;
}

winsize TerminalSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    size.ws_col = 80;
    size.ws_row = 24;
    size.ws_xpixel = size.ws_ypixel = 0;
  }
  return size;
}

// One cell in pixels, within 1..kMostCellPixels each way, or 0 x 0.
void CellPixels(const winsize& size, int& cell_width, int& cell_height) {
  const int columns = size.ws_col, rows = size.ws_row;
  cell_width = cell_height = 0;
  // From the size report, else as the terminal answered.
  if (size.ws_xpixel >= columns && size.ws_ypixel >= rows) {
    cell_width = size.ws_xpixel / columns;
    cell_height = size.ws_ypixel / rows;
  } else if (state.answers.cell_width > 0 && state.answers.cell_height > 0) {
    cell_width = state.answers.cell_width;
    cell_height = state.answers.cell_height;
  } else if (state.answers.area_width >= columns && state.answers.area_height >= rows) {
    cell_width = state.answers.area_width / columns;
    cell_height = state.answers.area_height / rows;
  }
  if (cell_width < 1 || cell_width > kMostCellPixels || cell_height < 1 ||
      cell_height > kMostCellPixels)
    cell_width = cell_height = 0;
}

TerminalPicture CurrentPlace() {
  const winsize size = TerminalSize();
  const int columns = size.ws_col, rows = size.ws_row;
  int cell_width = 0, cell_height = 0;
  CellPixels(size, cell_width, cell_height);
  switch (state.mode.graphics) {
    case TerminalGraphics::kSixels:
      if (cell_width == 0) {
        cell_width = kGuessedCellWidth;
        cell_height = kGuessedCellHeight;
      }
      if (state.answers.sixel_width > 0 && state.answers.sixel_height > 0)
        return FitSixelPicture(columns, rows, cell_width, cell_height, state.answers.sixel_width,
                               state.answers.sixel_height);
      return FitSixelPicture(columns, rows, cell_width, cell_height, kGuessedSixelLimit,
                             kGuessedSixelLimit);
    case TerminalGraphics::kKitty:
      // Pixel pictures leave the bottom row free: the cursor ends below them.
      return FitKittyPicture(columns, rows, cell_width, cell_height);
    case TerminalGraphics::kSymbols:
      break;
  }
  // A reported cell may be of any size: the area in pixels saturates.
  const auto area = [](int cell, int count) {
    return static_cast<int>(std::min<long long>(1LL * cell * count, INT32_MAX));
  };
  return FitTerminalPicture(columns, rows, area(cell_width, columns), area(cell_height, rows), 0);
}

// A new size, or a return from a suspension: everything is drawn afresh.
void Restart() {
  state.place = CurrentPlace();
  state.worker->Discard();
  state.pending.clear();
  state.written = 0;
  // A picture cut off in the middle is ended first, so that the clearing
  // is not taken as part of it.
  std::string clear;
  if (picture_cut) clear += kEndCutPicture;
  picture_cut = 0;
  clear += BlackBackground(state.mode.colours);
  clear += "\x1b[2J";
  WriteAll(clear);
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
      picture_cut = state.written < state.pending.size();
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

// At x_set_mode: asks the terminal what it draws (at most kAnswerPatience),
// then enters the alternate screen, black. The retraces count from the end.
void Open() {
  std::fflush(stdout);
  // What the terminal's name tells, from chafa's database of terminals; what
  // the terminal answers overrides it.
  gchar** envp = g_get_environ();
  ChafaTermInfo* term_info = chafa_term_db_detect(chafa_term_db_get_default(), envp);
  const TerminalMode by_name = DetectTerminalMode(term_info, envp);
  chafa_term_info_unref(term_info);
  g_strfreev(envp);
  const winsize size = TerminalSize();
  state.answers = AskTerminal(size.ws_xpixel == 0 || size.ws_ypixel == 0);
  state.mode = ChooseTerminalMode(by_name, state.answers);
  MakeHookTexts();

  struct sigaction winch {};
  winch.sa_handler = OnWindowChange;
  sigemptyset(&winch.sa_mask);
  winch.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &winch, &state.old_winch);

  state.worker = new PictureWorker(state.mode);
  state.out = OpenPictureOutput();
  WriteAll(enter_text.bytes, enter_text.length);
  SetTerminalScreenHooks(LeaveHook, ReenterHook);
  size_changed = 0;
  reentered = 0;
  Restart();
  pacer.Start();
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
  // A terminal shows a picture when it gets to it: no spin for the retrace.
  pacer.WaitUntil(retrace);
}

void Close() {
  LeaveHook();
  AwaitOwedAnswers(state.answers);
  SetTerminalScreenHooks(nullptr, nullptr);
  sigaction(SIGWINCH, &state.old_winch, nullptr);
  delete state.worker;
  if (state.out >= 0 && state.out != STDOUT_FILENO) close(state.out);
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
