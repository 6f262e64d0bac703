// What each screen costs the demo while the torus spins: the real program's
// processor time, all its threads, as a share of one core (and of that, the
// part in the kernel, to the clock tick).
//
// - Terminal: a 200 x 60 pseudo-terminal read as fast as it is written, in
//   true colour (a terminal that does not answer, TERM and COLORTERM tell),
//   and as a sixel terminal with cells of 10 x 20 pixels that answers.
// - Window: on Xvfb (no GPU) at a scale of 4, 1280 x 960, with the X
//   server's own processor time over the same seconds.
// - Window on Wayland: weston (pixman, no GPU) as a window of 1280 x 960 on
//   a private Xvfb, which gives it a seat; the kiosk shell makes the demo's
//   window fill it, a scale of 4, with weston's processor time too.
// - None: TERM=dumb and no display, the frames and their pacing alone; and
//   beside it a thread that only wakes once a retrace, the floor under it.
// - The ways SDL can take a picture, in this process, on Xvfb and on weston
//   in Xvfb: the window's surface with our own scaling (on Wayland SDL puts
//   it through an OpenGL renderer), a 320 x 240 streaming texture scaled with
//   sharp pixels by SDL's default renderer, and by the software, OpenGL and
//   OpenGL ES ones asked for by hint (without a GPU, OpenGL is a rasteriser
//   on the processor). Each shows 300 frames as fast as it can; the cost is
//   given per frame and at 59.94 frames a second. The window itself goes
//   past SDL's pictures: the demo cases above measure it.
// - Drawing the picture as the window does, alone.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "display/kit.h"
#include "frame/frame.h"
#include "object/object.h"
#include "object/v10_reader.h"
#include "platform/screens/geometry.h"
#include "platform/screens/window_picture.h"
#include "torus_pages.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr double kFramesPerSecond = 5035.0 / 84.0;
constexpr auto kWarmUp = milliseconds(1000);
constexpr auto kMeasured = seconds(3);

// The processor time of a process so far, all threads, from the clock
// ticks of /proc/PID/stat (10 ms steps): in all, or only in the kernel
// (system time).
double TickCpuSeconds(pid_t pid, bool kernel_only = false) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::vector<long> fields;
  for (std::size_t at = close + 2; at < text.size();) {
    fields.push_back(std::atol(text.c_str() + at));
    at = text.find(' ', at);
    if (at == std::string::npos) break;
    ++at;
  }
  // utime and stime are fields 14 and 15; the list starts at field 3.
  if (fields.size() < 13) return 0;
  const long ticks = kernel_only ? fields[12] : fields[11] + fields[12];
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The same to the nanosecond: the run time of each of its threads now
// (/proc/PID/task/TID/schedstat), which a few seconds of a process that
// costs a fraction of a percent need. Threads that end in between are not
// counted; the ones measured here live as long as the spin.
double CpuSeconds(pid_t pid) {
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    unsigned long long run_ns = 0;
    if (schedstat >> run_ns) {
      total += static_cast<double>(run_ns) * 1e-9;
      any = true;
    }
  }
  return any ? total : TickCpuSeconds(pid);
}

// An X server of our own on a free display; stopped when this goes.
class Xvfb {
 public:
  Xvfb(int width, int height) {
    int number = 400 + static_cast<int>(getpid() % 200);
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
    display_ = std::to_string(number);
    display_.insert(display_.begin(), ':');
    std::string screen = std::to_string(width);
    screen += 'x';
    screen += std::to_string(height);
    screen += "x24";
    pid_ = fork();
    if (pid_ == 0) {
      const int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
      execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = Clock::now() + seconds(10);
    while (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) &&
           Clock::now() < deadline)
      std::this_thread::sleep_for(milliseconds(20));
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A weston of our own as a window on `x_display`, drawing with pixman; stopped
// when this goes.
class WestonOnX {
 public:
  WestonOnX(const std::string& x_display, int width, int height) {
    char folder[] = "/tmp/lumitrax-bench-weston-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    runtime_dir_ = folder;
    pid_ = fork();
    if (pid_ == 0) {
      const int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
      setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
      setenv("DISPLAY", x_display.c_str(), 1);
      unsetenv("WAYLAND_DISPLAY");
      const std::string w = "--width=" + std::to_string(width);
      const std::string h = "--height=" + std::to_string(height);
      execlp("weston", "weston", "--backend=x11-backend.so", "--use-pixman", "--socket=bench",
             w.c_str(), h.c_str(), "--idle-time=0", "--no-config", "--shell=kiosk-shell.so",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = Clock::now() + seconds(10);
    while (!std::filesystem::exists(runtime_dir_ + "/bench") && Clock::now() < deadline)
      std::this_thread::sleep_for(milliseconds(20));
    std::this_thread::sleep_for(milliseconds(300));
  }
  ~WestonOnX() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!runtime_dir_.empty()) std::filesystem::remove_all(runtime_dir_, ignored);
  }
  const std::string& runtime_dir() const { return runtime_dir_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string runtime_dir_;
};

// The demo on a pseudo-terminal, its output read as fast as it comes.
class DemoOnPty {
 public:
  DemoOnPty(int columns, int rows, const std::vector<std::string>& environment) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (chdir(LUMITRAX_OBJECTS_DIR) != 0) _exit(127);
      char* argv[] = {const_cast<char*>(LUMITRAX_BINARY), nullptr};
      execve(LUMITRAX_BINARY, argv, envp.data());
      _exit(127);
    }
  }
  ~DemoOnPty() {
    if (pid_ > 0) {
      Type("q");
      const auto deadline = Clock::now() + seconds(5);
      while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (Clock::now() > deadline) kill(pid_, SIGKILL);
        Read(milliseconds(10));
      }
    }
    if (master_ >= 0) close(master_);
  }

  bool ok() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void Type(const std::string& bytes) {
    if (write(master_, bytes.data(), bytes.size()) < 0) return;
  }
  // Reads for `duration`. The output is kept only while the demo starts;
  // after that only counted.
  void Read(Clock::duration duration) {
    const auto end = Clock::now() + duration;
    char buffer[1 << 16];
    do {
      pollfd in{master_, POLLIN, 0};
      if (poll(&in, 1, 5) <= 0) continue;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      bytes_ += static_cast<std::size_t>(n);
      if (keeping_) seen_.append(buffer, static_cast<std::size_t>(n));
    } while (Clock::now() < end);
  }
  bool ReadUntil(const std::string& text) {
    const auto deadline = Clock::now() + seconds(10);
    while (seen_.find(text) == std::string::npos) {
      if (Clock::now() > deadline) return false;
      Read(milliseconds(5));
    }
    return true;
  }
  void StopKeeping() {
    keeping_ = false;
    seen_.clear();
  }
  std::size_t bytes() const { return bytes_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::string seen_;
  bool keeping_ = true;
  std::size_t bytes_ = 0;
};

std::vector<std::string> Environment(std::vector<std::string> extra) {
  std::vector<std::string> env;
  for (const char* name : {"PATH", "HOME", "LANG", "LC_ALL"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// Starts the torus, answers the terminal's questions when `answers` has
// them (the first round, then the sixel round), and measures.
// With a `server` (the X server the window is on), its processor time over
// the same seconds too, and the two together.
void MeasureDemo(benchmark::State& state, DemoOnPty& demo, const std::vector<std::string>& answers,
                 pid_t server = -1) {
  if (!demo.ok() || !demo.ReadUntil("Enter filename")) {
    state.SkipWithError("the demo did not start");
    return;
  }
  demo.Type("torus.v10\r");
  if (!demo.ReadUntil("Press any key")) {
    state.SkipWithError("the demo did not load the torus");
    return;
  }
  demo.Type(" ");
  std::string asked = "\x1b[c";
  for (const std::string& answer : answers) {
    if (!demo.ReadUntil(asked)) {
      state.SkipWithError("the demo asked nothing");
      return;
    }
    demo.Type(answer);
    asked = "\x1b[?2;1S\x1b[c";
  }
  demo.StopKeeping();
  demo.Read(kWarmUp);
  double share = 0, kernel = 0, rate = 0, server_share = 0;
  for (auto _ : state) {
    const double cpu = CpuSeconds(demo.pid());
    const double cpu_kernel = TickCpuSeconds(demo.pid(), true);
    const double server_cpu = server > 0 ? CpuSeconds(server) : 0;
    const std::size_t bytes = demo.bytes();
    const auto start = Clock::now();
    demo.Read(kMeasured);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    share = 100.0 * (CpuSeconds(demo.pid()) - cpu) / wall;
    kernel = 100.0 * (TickCpuSeconds(demo.pid(), true) - cpu_kernel) / wall;
    if (server > 0) server_share = 100.0 * (CpuSeconds(server) - server_cpu) / wall;
    rate = static_cast<double>(demo.bytes() - bytes) / wall / 1e6;
  }
  state.counters["cpu_pct_core"] = share;
  state.counters["kernel_pct_core"] = kernel;
  state.counters["terminal_MB_per_s"] = rate;
  if (server > 0) {
    state.counters["server_cpu_pct_core"] = server_share;
    state.counters["with_server_cpu_pct_core"] = share + server_share;
  }
}

void BM_DemoTerminalTrueColour200x60(benchmark::State& state) {
  DemoOnPty demo(200, 60, Environment({"TERM=xterm-256color", "COLORTERM=truecolor"}));
  MeasureDemo(state, demo, {});
}

void BM_DemoTerminalSixels200x60(benchmark::State& state) {
  DemoOnPty demo(200, 60, Environment({"TERM=xterm"}));
  MeasureDemo(state, demo,
              {"\x1b[6;20;10t\x1b[?63;1;2;4;6;9;22c",
               "\x1b[?1;0;256S\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;22c"});
}

void BM_DemoWindowScale4(benchmark::State& state) {
  Xvfb server(1600, 1200);
  DemoOnPty demo(80, 24, Environment({"TERM=dumb", "DISPLAY=" + server.display()}));
  MeasureDemo(state, demo, {}, server.pid());
}

void BM_DemoWindowWaylandScale4(benchmark::State& state) {
  Xvfb x_server(1600, 1200);
  WestonOnX weston(x_server.display(), 1280, 960);
  DemoOnPty demo(80, 24,
                 Environment({"TERM=dumb", "XDG_RUNTIME_DIR=" + weston.runtime_dir(),
                              "WAYLAND_DISPLAY=bench"}));
  MeasureDemo(state, demo, {}, weston.pid());
}

// Nowhere to show (TERM=dumb, no display): the frames and the pacing alone.
void BM_DemoNoneScreen(benchmark::State& state) {
  DemoOnPty demo(80, 24, Environment({"TERM=dumb"}));
  MeasureDemo(state, demo, {});
}

// The floor under the case above: a thread that only sleeps to each retrace,
// as the pacer does (clock_nanosleep to an absolute time, the least timer
// slack), and does nothing else. What one wake per retrace costs here.
void BM_OneWakePerRetrace(benchmark::State& state) {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  const auto frames =
      static_cast<int>(std::chrono::duration<double>(kMeasured).count() * kFramesPerSecond);
  double share = 0;
  for (auto _ : state) {
    timespec origin{};
    clock_gettime(CLOCK_MONOTONIC, &origin);
    const std::int64_t start = origin.tv_sec * 1'000'000'000LL + origin.tv_nsec;
    timespec cpu_start{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_start);
    for (int i = 1; i <= frames; ++i) {
      const std::int64_t due = start + 16'800'000'000LL * i / 1007;  // as the retrace schedule
      const timespec deadline{static_cast<time_t>(due / 1'000'000'000),
                              static_cast<long>(due % 1'000'000'000)};
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
      }
    }
    timespec cpu_end{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_end);
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double cpu = static_cast<double>(cpu_end.tv_sec - cpu_start.tv_sec) +
                       static_cast<double>(cpu_end.tv_nsec - cpu_start.tv_nsec) * 1e-9;
    const double wall = static_cast<double>(end.tv_sec - origin.tv_sec) +
                        static_cast<double>(end.tv_nsec - origin.tv_nsec) * 1e-9;
    share = 100.0 * cpu / wall;
    state.counters["cpu_us_per_wake"] = 1e6 * cpu / frames;
  }
  state.counters["cpu_pct_core"] = share;
}

BENCHMARK(BM_DemoTerminalTrueColour200x60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_DemoTerminalSixels200x60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_DemoWindowScale4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_DemoWindowWaylandScale4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_DemoNoneScreen)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_OneWakePerRetrace)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The ways a window can take a picture. kSurface draws and sends the whole
// picture every frame; kSurfaceChangedOnly (what the window does) only the
// rectangle of the page that changed. The texture ways scale a 320 x 240
// streaming texture with sharp pixels, through the renderer SDL picks, the
// software one, or the OpenGL or OpenGL ES one.
enum class WindowWay {
  kSurface,
  kStreamingTexture,
  kSoftwareRenderer,
  kSurfaceChangedOnly,
  kTextureOpenGl,
  kTextureOpenGles2,
};
constexpr const char* kRenderDrivers[] = {nullptr, nullptr,  "software",
                                          nullptr, "opengl", "opengles2"};

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Args: the way, and the desktop (0: Xvfb, 1: weston on Xvfb).
void BM_WindowWay(benchmark::State& state) {
  const auto way = static_cast<WindowWay>(state.range(0));
  const bool wayland = state.range(1) == 1;
  std::ifstream file(LUMITRAX_OBJECTS_DIR "/torus.v10", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                        std::istreambuf_iterator<char>()};
  if (!ReadV10(bytes, Object).ok) {
    state.SkipWithError("cannot read the torus");
    return;
  }
  StartHeadlessScene();
  constexpr int kFrames = 300;
  std::vector<std::uint8_t> pages(std::size_t{kFrames} * kPageBytes);
  for (int i = 0; i < kFrames; ++i) {
    DrawNextFrame();
    x_page_flip(0, 0);
    std::memcpy(&pages[std::size_t(i) * kPageBytes], x_page_pixels(VisiblePageOffs), kPageBytes);
  }
  platform::screens::ArgbPalette argb;
  platform::screens::ExpandPalette(x_palette(), argb);

  Xvfb server(1600, 1200);
  std::unique_ptr<WestonOnX> weston;
  if (wayland) {
    weston = std::make_unique<WestonOnX>(server.display(), 1280, 960);
    unsetenv("DISPLAY");
    setenv("XDG_RUNTIME_DIR", weston->runtime_dir().c_str(), 1);
    setenv("WAYLAND_DISPLAY", "bench", 1);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
  } else {
    setenv("DISPLAY", server.display().c_str(), 1);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
  const bool surface_way = way == WindowWay::kSurface || way == WindowWay::kSurfaceChangedOnly;
  // A Wayland window has no surface but one through a renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, surface_way && !wayland ? "0" : "1");
  if (const char* driver = kRenderDrivers[state.range(0)])
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 1280, 960, 0);
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  if (!surface_way) {
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr) {
      state.SkipWithError(SDL_GetError());
      SDL_Quit();
      SDL_ResetHints();
      return;
    }
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                320, 240);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  }
  platform::screens::WindowPicture picture;
  double cpu_per_frame = 0;
  for (auto _ : state) {
    const double start = ProcessCpuSeconds();
    for (int i = 0; i < kFrames; ++i) {
      SDL_PumpEvents();
      const std::uint8_t* page = &pages[std::size_t(i) * kPageBytes];
      if (surface_way) {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface == nullptr) {
          state.SkipWithError(SDL_GetError());
          break;
        }
        const platform::screens::Rect changed =
            picture.Draw(page, argb.data(), static_cast<std::uint8_t*>(surface->pixels), surface->w,
                         surface->h, surface->pitch, 0xff000000u,
                         /*whole=*/way == WindowWay::kSurface);
        const SDL_Rect rect{changed.x, changed.y, changed.w, changed.h};
        if (rect.w > 0) SDL_UpdateWindowSurfaceRects(window, &rect, 1);
      } else {
        void* pixels = nullptr;
        int pitch = 0;
        SDL_LockTexture(texture, nullptr, &pixels, &pitch);
        for (int y = 0; y < 240; ++y) {
          auto* row =
              reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
          for (int x = 0; x < 320; ++x) row[x] = argb[page[y * 320 + x]];
        }
        SDL_UnlockTexture(texture);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
      }
    }
    cpu_per_frame = (ProcessCpuSeconds() - start) / kFrames;
  }
  std::string label = wayland ? "wayland, " : "x11, ";
  if (renderer != nullptr) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    label += info.name;
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
  } else {
    label += way == WindowWay::kSurface ? "surface, whole" : "surface, changed only";
  }
  state.SetLabel(label);
  SDL_DestroyWindow(window);
  SDL_Quit();
  SDL_ResetHints();
  state.counters["cpu_ms_per_frame"] = 1000.0 * cpu_per_frame;
  state.counters["cpu_pct_core_at_59.94"] = 100.0 * cpu_per_frame * kFramesPerSecond;
}

BENCHMARK(BM_WindowWay)
    ->ArgNames({"way", "wayland"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Drawing the torus's pages at a scale of 4 (1280 x 960) as the window does,
// only where each differs from the one before: the time per picture and the
// window pixels it covers (what goes to the display server).
void BM_WindowPictureScale4(benchmark::State& state) {
  const std::vector<std::uint8_t>& pages = screens_bench::TorusPages();
  if (pages.empty()) {
    state.SkipWithError("cannot read the torus");
    return;
  }
  platform::screens::ArgbPalette argb;
  platform::screens::ExpandPalette(x_palette(), argb);
  std::vector<std::uint32_t> pixels(std::size_t{1280} * 960);
  auto* area = reinterpret_cast<std::uint8_t*>(pixels.data());
  platform::screens::WindowPicture picture;
  picture.Draw(pages.data(), argb.data(), area, 1280, 960, 1280 * 4, 0xff000000u);
  std::size_t page = 1;
  double covered = 0;
  std::int64_t pictures = 0;
  for (auto _ : state) {
    picture.Draw(&pages[page * kPageBytes], argb.data(), area, 1280, 960, 1280 * 4, 0xff000000u);
    for (const platform::screens::Rect& r : picture.changed_parts())
      covered += static_cast<double>(r.w) * r.h;
    ++pictures;
    // The last page goes back to the first the long way: the pages between.
    page = (page + 1) % screens_bench::kPages;
    if (page == 0) {
      state.PauseTiming();
      picture.Draw(pages.data(), argb.data(), area, 1280, 960, 1280 * 4, 0xff000000u, true);
      page = 1;
      state.ResumeTiming();
    }
  }
  state.counters["window_px_per_picture"] = covered / static_cast<double>(pictures);
  state.counters["pictures"] =
      benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowPictureScale4);

}  // namespace

BENCHMARK_MAIN();
