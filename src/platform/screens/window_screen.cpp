// The window: the shown page on the desktop, scaled up with sharp pixels and
// kept 4:3 however the window is shaped. The frame rate is the pacer's,
// never the host display's.
//
// Everything that talks to the X server runs on a thread of its own: the
// video system, the window, its events and its pictures. The frame loop only
// hands pages over and reads flags, so a server that stops answering holds
// up the pictures but never the frames or the keys typed in the terminal. A
// page handed over while the thread is still busy replaces the one before:
// pictures are skipped, never queued.
//
// Pictures go through the window's surface (shared memory on X11), scaled
// and coloured here: no renderer, no GPU, one copy into the server.
//
// When the connection to the server is lost (the server ends, or the window
// is killed), Xlib's own message and exit are replaced: the failure ends the
// spin as a key would, and the demo reports it and exits with status 1.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/console/screen_hooks.h"
#include "platform/screens/geometry.h"
#include "platform/screens/retrace.h"
#include "platform/screens/screens.h"
#include "platform/screens/window_keys.h"
#include "platform/screens/window_picture.h"

namespace platform::screens {
namespace {

using std::chrono::milliseconds;

// How often the thread looks at the window's events between pictures.
constexpr milliseconds kEventPoll{10};
// How long the frame loop waits for the video system to answer and the
// window to open, and for the window to close: a server that does not
// answer in this time is left behind (and the terminal used instead).
constexpr milliseconds kOpenPatience{3000};
constexpr milliseconds kClosePatience{500};

// Read by the frame loop without waiting, written by the window thread.
std::atomic<bool> key_waiting{false};
std::atomic<bool> connection_lost{false};

// Drivers that succeed without any display to show on.
bool IsHeadlessDriver(const char* name) {
  return name == nullptr || std::strcmp(name, "dummy") == 0 ||
         std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "evdev") == 0;
}

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// A window needs a desktop: an X or Wayland display named in the
// environment, unless the video driver is chosen there by hand. Only the
// named systems are tried, so that a failed try of another one prints
// nothing on the terminal.
bool ProbeVideo() {
  if (!Named("SDL_VIDEODRIVER")) {
    if (Named("WAYLAND_DISPLAY"))
      SDL_SetHint(SDL_HINT_VIDEODRIVER, Named("DISPLAY") ? "x11,wayland" : "wayland");
    else if (Named("DISPLAY"))
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    else
      return false;
  }
  // The console owns the signals; SDL must not turn Ctrl+C into a quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's surface in shared memory with the server, not behind an
  // OpenGL renderer, which without a GPU is a software rasteriser on every
  // core.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  if (IsHeadlessDriver(SDL_GetCurrentVideoDriver())) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    return false;
  }
  return true;
}

// Xlib calls these on the window thread when the connection breaks. The
// first replaces Xlib's message; the second, instead of exiting, returns,
// and the thread makes no further call on the display.
int OnConnectionLost(Display*) {
  connection_lost = true;
  key_waiting = true;
  return 0;
}
void OnConnectionLostExit(Display*, void*) {
  connection_lost = true;
  key_waiting = true;
}

// The scale that fits the desktop the window opens on.
int ScaleForDesktop() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
    return WindowScale(usable.w, usable.h);
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) return WindowScale(mode.w, mode.h);
  return 1;
}

// The thread that owns the video system and the window.
class WindowThread {
 public:
  // Starts the thread and waits, at most kOpenPatience, for the video system
  // to answer. up() tells.
  WindowThread() {
    // Every signal blocked: the console's handlers run on the frame loop.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    thread_ = std::thread(&WindowThread::Run, this);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kOpenPatience, [this] { return phase_ != Phase::kProbing; });
  }

  bool up() {
    std::lock_guard lock(mutex_);
    return phase_ == Phase::kVideoUp || phase_ == Phase::kOpen;
  }

  // Opens the window, black, and waits for it; false when it could not be
  // opened in time.
  bool OpenWindow() {
    std::unique_lock lock(mutex_);
    if (phase_ != Phase::kVideoUp) return false;
    open_wanted_ = true;
    changed_.notify_all();
    return changed_.wait_for(lock, kOpenPatience, [this] { return phase_ != Phase::kVideoUp; }) &&
           phase_ == Phase::kOpen;
  }

  // Hands over a page to show from `retrace` on; a page not yet shown is
  // replaced.
  void Show(const std::uint8_t* page, const std::uint8_t* palette, RetraceTime retrace) {
    std::lock_guard lock(mutex_);
    std::memcpy(next_page_.data(), page, next_page_.size());
    std::memcpy(next_palette_.data(), palette, next_palette_.size());
    next_retrace_ = retrace;
    page_waiting_ = true;
    changed_.notify_all();
  }

  // Ends the thread, the window and the video system. A thread held up by a
  // server that does not answer is left to the end of the process, and with
  // it this object: false then.
  bool Stop() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
    if (changed_.wait_for(lock, kClosePatience, [this] { return phase_ == Phase::kEnded; })) {
      lock.unlock();
      thread_.join();
      return true;
    }
    thread_.detach();
    return false;
  }

 private:
  enum class Phase { kProbing, kVideoUp, kOpen, kEnded };

  void SetPhase(Phase phase) {
    std::lock_guard lock(mutex_);
    phase_ = phase;
    changed_.notify_all();
  }

  void Run() {
    if (!ProbeVideo()) {
      SetPhase(Phase::kEnded);
      return;
    }
    SetPhase(Phase::kVideoUp);
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return open_wanted_ || stopping_; });
    }
    if (!stopping_ && CreateWindow()) {
      SetPhase(Phase::kOpen);
      Serve();
    }
    // After a lost connection, nothing more goes to the display.
    if (!connection_lost) {
      SDL_FreeSurface(converted_);
      if (window_ != nullptr) SDL_DestroyWindow(window_);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      SDL_Quit();
    }
    SetPhase(Phase::kEnded);
  }

  bool CreateWindow() {
    const int scale = ScaleForDesktop();
    window_ = SDL_CreateWindow("LUMITRAX", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kPictureWidth * scale, kPictureHeight * scale, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
      std::fprintf(stderr, "LUMITRAX: cannot open the window: %s\n", SDL_GetError());
      return false;
    }
    SDL_SetWindowMinimumSize(window_, kPictureWidth, kPictureHeight);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
      XSetIOErrorHandler(OnConnectionLost);
      XSetIOErrorExitHandler(info.info.x11.display, OnConnectionLostExit, nullptr);
    }
    // Keys end the animation; no text is typed into the window.
    SDL_StopTextInput();
    // Black, like display memory after the mode switch.
    Draw();
    return !connection_lost;
  }

  // Until stopped: events, and each page handed over shown at its retrace.
  void Serve() {
    for (;;) {
      RetraceTime retrace{};
      bool new_page = false;
      {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kEventPoll, [this] { return stopping_ || page_waiting_; });
        if (stopping_) return;
        if (page_waiting_) {
          page_.swap(next_page_);
          palette_.swap(next_palette_);
          retrace = next_retrace_;
          page_waiting_ = false;
          new_page = true;
        }
      }
      const bool redraw = PumpEvents();
      if (connection_lost) return;
      if (new_page || redraw) Draw(new_page ? &retrace : nullptr);
      if (connection_lost) return;
    }
  }

  // Takes the window's events; true when the picture must be drawn again.
  bool PumpEvents() {
    bool redraw = false;
    SDL_Event event;
    while (!connection_lost && SDL_PollEvent(&event) != 0) {
      if (EndsAnimation(event)) key_waiting = true;
      if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                            event.window.event == SDL_WINDOWEVENT_EXPOSED))
        redraw = true;
    }
    return redraw;
  }

  // Draws the page into the window's surface and puts it on screen, at the
  // retrace when there is one to wait for. A surface of other than 32-bit
  // pixels (a 16-bit server) gets the picture through a 32-bit one.
  void Draw(const RetraceTime* retrace = nullptr) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    SDL_Surface* target = surface;
    if (surface->format->BytesPerPixel != 4) {
      if (converted_ == nullptr || converted_->w != surface->w || converted_->h != surface->h) {
        SDL_FreeSurface(converted_);
        converted_ =
            SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (converted_ == nullptr) return;
      }
      target = converted_;
    }
    for (std::size_t i = 0; i < 256; ++i)
      colours_[i] =
          SDL_MapRGB(target->format, ExpandComponent(palette_[3 * i]),
                     ExpandComponent(palette_[3 * i + 1]), ExpandComponent(palette_[3 * i + 2]));
    const std::uint32_t black = SDL_MapRGB(target->format, 0, 0, 0);
    if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
    picture_.Draw(page_.data(), colours_.data(), static_cast<std::uint8_t*>(target->pixels),
                  target->w, target->h, target->pitch, black);
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (target != surface) SDL_BlitSurface(target, nullptr, surface, nullptr);
    if (retrace != nullptr) pacer_.WaitUntil(*retrace);
    SDL_UpdateWindowSurface(window_);
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Phase phase_ = Phase::kProbing;
  bool open_wanted_ = false;
  bool stopping_ = false;
  bool page_waiting_ = false;
  std::array<std::uint8_t, kPageBytes> next_page_{};
  std::array<std::uint8_t, kPaletteBytes> next_palette_{};
  RetraceTime next_retrace_{};

  // The window thread's own.
  SDL_Window* window_ = nullptr;
  SDL_Surface* converted_ = nullptr;
  std::array<std::uint8_t, kPageBytes> page_{};
  std::array<std::uint8_t, kPaletteBytes> palette_{};
  std::array<std::uint32_t, 256> colours_{};
  WindowPicture picture_;
  Pacer pacer_;
};

// Made by the probe, never destroyed: a thread left behind with a server
// that does not answer must find it still there.
WindowThread* window_thread = nullptr;
bool window_open = false;
Pacer pacer;

bool WindowKeyAvailable() {
  return key_waiting;
}

void WindowTakeKey() {
  // A lost connection stays: it ends every later wait for a key too.
  if (!connection_lost) key_waiting = false;
}

// At x_set_mode: the window appears, black.
void Open() {
  pacer.Start();
  window_open = window_thread->OpenWindow();
  if (window_open) SetScreenKeySource(WindowKeyAvailable, WindowTakeKey);
}

// At every flip: the page goes to the window thread, and the flip returns at
// the retrace, whatever the window thread is doing.
void Present(const std::uint8_t* page, const std::uint8_t* palette) {
  const RetraceTime retrace = pacer.ScheduleNext();
  if (window_open && !connection_lost) window_thread->Show(page, palette, retrace);
  pacer.WaitUntil(retrace);
}

// At x_text_mode: the window goes, and the video system with it, so the
// terminal is the only screen left for the closing lines.
void Close() {
  SetScreenKeySource(nullptr, nullptr);
  window_thread->Stop();
  window_open = false;
  if (connection_lost) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "lumitrax: lost the connection to the X server%s%s; the window is gone\n",
                 display != nullptr ? " on " : "", display != nullptr ? display : "");
  }
}

constexpr KitScreen kWindowScreen{Open, Present, Close};

}  // namespace

const KitScreen* WindowScreen() {
  if (window_thread == nullptr) {
    window_thread = new WindowThread;
    if (!window_thread->up()) {
      if (window_thread->Stop()) delete window_thread;
      window_thread = nullptr;
      return nullptr;
    }
  }
  return &kWindowScreen;
}

bool WindowFailed() {
  return connection_lost;
}

}  // namespace platform::screens
