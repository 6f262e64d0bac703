// How closely the frame loop keeps the 59.94 Hz retrace, and what waiting for
// it costs: 600 flips of the none-screen with the sample cube drawn each frame.
//
// The same on the window (on Xvfb, at scale 4) and over the terminal screen
// on a pseudo-terminal, fast and slow; and
// what making one terminal picture costs by mode and size.
//
// Counters: the mean interval between flips and its error against the
// period, the share of intervals longer than the period by more than 2 ms,
// the longest interval, and the processor time used (share of one core) while
// waiting in the flips and over the whole run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "display/kit.h"
#include "frame/frame.h"
#include "object/object.h"
#include "object/v10_reader.h"
#include "platform/screens/retrace.h"
#include "platform/screens/screens.h"
#include "platform/screens/terminal_picture.h"

namespace {

constexpr int kFlips = 600;
constexpr double kPeriodMs = 1000.0 * 84.0 / 5035.0;
constexpr double kLateMs = 2.0;

using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

bool LoadCube() {
  std::ifstream file(LUMITRAX_OBJECTS_DIR "/cube.v10", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                        std::istreambuf_iterator<char>()};
  return file.is_open() && ReadV10(bytes, Object).ok;
}

// Runs kFlips frames on `screen` and reports how they kept the pace.
void MeasurePacing(benchmark::State& state, const KitScreen* screen) {
  if (!LoadCube()) {
    state.SkipWithError("cannot read the sample cube");
    return;
  }
  PrepareScene();
  x_attach_screen(screen);

  std::vector<Clock::time_point> flips;
  flips.reserve(kFlips + 1);
  double wait_cpu = 0;
  double total_cpu = 0;
  Clock::duration wall{};

  for (auto _ : state) {
    flips.clear();
    SetUpDisplay();
    PlaceObject();
    const double cpu_start = ProcessCpuSeconds();
    flips.push_back(Clock::now());
    for (int i = 0; i < kFlips; ++i) {
      DrawNextFrame();
      const double before_flip = ProcessCpuSeconds();
      x_page_flip(0, 0);
      wait_cpu += ProcessCpuSeconds() - before_flip;
      flips.push_back(Clock::now());
    }
    total_cpu += ProcessCpuSeconds() - cpu_start;
    wall += flips.back() - flips.front();
    x_text_mode();
  }

  std::vector<double> intervals;
  for (std::size_t i = 1; i < flips.size(); ++i)
    intervals.push_back(Milliseconds(flips[i] - flips[i - 1]));
  const double mean = Milliseconds(flips.back() - flips.front()) / kFlips;
  const auto late = std::count_if(intervals.begin(), intervals.end(),
                                  [](double ms) { return ms > kPeriodMs + kLateMs; });
  const double wall_seconds = std::chrono::duration<double>(wall).count();

  state.counters["mean_interval_ms"] = mean;
  state.counters["mean_error_pct"] = 100.0 * (mean - kPeriodMs) / kPeriodMs;
  state.counters["late_over_2ms_pct"] = 100.0 * static_cast<double>(late) / kFlips;
  state.counters["max_interval_ms"] = *std::max_element(intervals.begin(), intervals.end());
  state.counters["min_interval_ms"] = *std::min_element(intervals.begin(), intervals.end());
  // The process's processor time, all threads, as a share of one core.
  state.counters["cpu_waiting_pct_core"] = 100.0 * wait_cpu / wall_seconds;
  state.counters["cpu_total_pct_core"] = 100.0 * total_cpu / wall_seconds;
}

// Standard input is a pseudo-terminal for keys, as the demo's is, so that
// the thread that watches it for keys sleeps as it does in the demo.
void BM_NoneScreenPacing(benchmark::State& state) {
  termios raw{};
  cfmakeraw(&raw);
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const int saved_stdin = dup(STDIN_FILENO);
  dup2(slave, STDIN_FILENO);
  MeasurePacing(state, platform::screens::NoneScreen());
  dup2(saved_stdin, STDIN_FILENO);
  close(saved_stdin);
  close(slave);
  close(master);
}

// The window at scale 4 on a private Xvfb of 1600 x 1200: its thread shows
// each page at its retrace beside the frame loop, which must keep the pace.
void BM_WindowScreenPacing(benchmark::State& state) {
  int ready[2];
  if (pipe(ready) != 0) {
    state.SkipWithError("pipe failed");
    return;
  }
  const std::string fd = std::to_string(ready[1]);
  const pid_t server = fork();
  if (server == 0) {
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  // Xvfb writes its display number once it takes connections.
  std::string number;
  char c = 0;
  pollfd in{ready[0], POLLIN, 0};
  while (poll(&in, 1, 10000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  if (!number.empty()) {
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    if (const KitScreen* window = platform::screens::WindowScreen())
      MeasurePacing(state, window);
    else
      state.SkipWithError("no window on Xvfb");
  } else {
    state.SkipWithError("Xvfb did not start");
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
}

// A terminal on a pseudo-terminal of 240 x 67 cells in true colour, whose
// other end reads `bytes_per_second` (0: as fast as it can). Standard output
// is the terminal while the frames run.
void BM_TerminalScreenPacing(benchmark::State& state) {
  const long bytes_per_second = state.range(0);
  int master = -1, slave = -1;
  winsize size{};
  size.ws_col = 240;
  size.ws_row = 67;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::atomic<bool> done{false};
  std::atomic<long> taken{0};
  std::thread reader([&] {
    char buffer[16384];
    const long piece = bytes_per_second == 0 ? sizeof buffer : bytes_per_second / 100;
    while (!done) {
      pollfd in{master, POLLIN, 0};
      if (poll(&in, 1, 10) <= 0) continue;
      const ssize_t n =
          read(master, buffer, static_cast<std::size_t>(std::min<long>(piece, sizeof buffer)));
      if (n > 0) taken += n;
      if (bytes_per_second != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  setenv("TERM", "xterm-256color", 1);
  setenv("COLORTERM", "truecolor", 1);
  std::fflush(stdout);
  const int saved_stdout = dup(STDOUT_FILENO);
  dup2(slave, STDOUT_FILENO);
  MeasurePacing(state, platform::screens::TerminalScreen());
  dup2(saved_stdout, STDOUT_FILENO);
  close(saved_stdout);
  done = true;
  reader.join();
  close(slave);
  close(master);
  state.counters["terminal_kbytes_per_s"] =
      static_cast<double>(taken) / 1024.0 / (kFlips * kPeriodMs / 1000.0);
}

BENCHMARK(BM_NoneScreenPacing)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowScreenPacing)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TerminalScreenPacing)
    ->Arg(0)
    ->Arg(500'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What one picture of the spinning cube costs to make for a terminal, by
// mode and size, against the 16.7 ms a frame lasts; and how many bytes the
// terminal then has to take. The pictures follow the frames, so that a
// picture sends what changed since the one before, as in the demo.
struct TerminalCase {
  const char* term;
  const char* colorterm;
  int columns, rows;
};

constexpr TerminalCase kTerminalCases[] = {
    {"xterm-256color", "truecolor", 80, 24},   // symbols, true colour
    {"xterm-256color", "truecolor", 240, 67},  // symbols, a large window
    {"tmux-256color", "", 240, 67},            // symbols, 256 colours dithered
    {"linux", "", 160, 64},                    // the Linux console, 16 colours
    {"foot", "truecolor", 128, 48},            // sixels, 1280 x 960 pixels: thrice
    {"xterm-kitty", "truecolor", 240, 67},     // kitty
};

void BM_TerminalPicture(benchmark::State& state) {
  namespace screens = platform::screens;
  const TerminalCase& c = kTerminalCases[state.range(0)];
  if (!LoadCube()) {
    state.SkipWithError("cannot read the sample cube");
    return;
  }
  StartHeadlessScene();
  constexpr int kPages = 90;
  std::vector<std::uint8_t> pages(std::size_t{kPages} * kPageBytes);
  for (int i = 0; i < kPages; ++i) {
    DrawNextFrame();
    x_page_flip(0, 0);
    std::memcpy(&pages[std::size_t(i) * kPageBytes], x_page_pixels(VisiblePageOffs), kPageBytes);
  }

  const std::string term = std::string("TERM=") + c.term;
  const std::string colorterm = std::string("COLORTERM=") + c.colorterm;
  gchar* envp[] = {const_cast<gchar*>(term.c_str()), const_cast<gchar*>(colorterm.c_str()),
                   nullptr};
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp);
  const screens::TerminalMode mode = screens::DetectTerminalMode(info, envp);
  // Cells of 10 x 20 pixels.
  screens::TerminalPicture place;
  switch (mode.graphics) {
    case screens::TerminalGraphics::kSixels:
      place = screens::FitSixelPicture(c.columns, c.rows, 10, 20, 0, 0);
      break;
    case screens::TerminalGraphics::kKitty:
      place = screens::FitTerminalPicture(c.columns, c.rows, c.columns * 10, c.rows * 20, 1);
      break;
    case screens::TerminalGraphics::kSymbols:
      place = screens::FitTerminalPicture(c.columns, c.rows, c.columns * 10, c.rows * 20, 0);
      break;
  }
  screens::TerminalPictureMaker maker(mode, place);
  std::string out;
  std::size_t bytes = 0;
  int page = 0;
  for (auto _ : state) {
    out.clear();
    maker.Make(&pages[std::size_t(page) * kPageBytes], x_palette(), out);
    page = (page + 1) % kPages;
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  chafa_term_info_unref(info);
  state.SetLabel(std::string(c.term) + " " + std::to_string(c.columns) + "x" +
                 std::to_string(c.rows));
  state.counters["bytes_per_picture"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_TerminalPicture)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
