// The window: the shown page on the desktop, scaled up with sharp pixels by
// the largest whole factor that fits however the window is shaped. The frame rate is the pacer's,
// never the host display's.
//
// Everything that talks to the X server runs on a thread of its own: the
// video system, the window, its events and its pictures. The frame loop only
// hands pages over and reads flags, so a server that stops answering holds
// up the pictures but never the frames or the keys typed in the terminal.
// The thread sleeps until the retrace of the page waiting for it and shows it
// then; the frame loop wakes it only when it waits for a page that has not
// come. Two pages can wait, the one due and the next; a page handed over
// while both are there replaces the later one: pictures are skipped, never
// queued.
//
// Pictures are scaled and coloured here and go to the display server in
// memory shared with it, no renderer, no GPU: on X11 through the window's
// surface; on Wayland, where SDL 2.26 would put that surface through an
// OpenGL renderer (on the processor, without a GPU), in buffers of our own
// attached to the window's wl_surface, and through SDL's surface only where
// the compositor offers no shared memory. Only the rectangle of the page
// that changed since the last picture is drawn and sent.
//
// The window is made when the screen is chosen. Where it cannot be (no video
// system, a compositor this SDL cannot work with, no window or no surface),
// one line on standard error says why and the terminal is chosen instead.
//
// When the connection to the server is lost (the server ends, or the window
// is killed), Xlib's own message and exit are replaced: the failure ends the
// spin as a key would, and the demo reports it and exits with status 1. A
// Wayland compositor that goes away, or a window that fails later, ends the
// spin the same way.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/console/screen_hooks.h"
#include "platform/screens/geometry.h"
#include "platform/screens/retrace.h"
#include "platform/screens/screens.h"
#include "platform/screens/wayland_buffers.h"
#include "platform/screens/window_keys.h"
#include "platform/screens/window_picture.h"
#include "platform/screens/x11_picture.h"

namespace platform::screens {
namespace {

using std::chrono::milliseconds;

// How often the thread looks at the window's events when no page comes.
constexpr milliseconds kEventPoll{10};
// On X11 the video system reads the connection again and again to find its
// events: the thread reads it once a picture and lets the video system have
// a look only when events wait, and at least this often for its own errands
// (keeping the screen saver off, focus changes due).
constexpr milliseconds kVideoSystemErrands{500};
// How long the frame loop waits for the video system to answer and the
// window to open, and for the window to close: a server that does not
// answer in this time is left behind (and the terminal used instead).
constexpr milliseconds kOpenPatience{3000};
constexpr milliseconds kClosePatience{500};

// Read by the frame loop without waiting, written by the window thread.
std::atomic<bool> key_waiting{false};
std::atomic<bool> connection_lost{false};
std::atomic<bool> window_failed{false};

// Drivers that succeed without any display to show on.
bool IsHeadlessDriver(const char* name) {
  return name == nullptr || std::strcmp(name, "dummy") == 0 ||
         std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "evdev") == 0;
}

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

std::string WaylandName() {
  return Named("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "wayland-0";
}

// The globals a Wayland compositor offers that SDL's backend relies on.
struct WaylandOffer {
  bool compositor = false, shm = false, shell = false, seat = false;
};

void OnWaylandGlobal(void* data, wl_registry*, std::uint32_t, const char* interface,
                     std::uint32_t) {
  auto* offer = static_cast<WaylandOffer*>(data);
  const std::string_view name = interface;
  offer->compositor |= name == "wl_compositor";
  offer->shm |= name == "wl_shm";
  offer->shell |= name == "xdg_wm_base";
  offer->seat |= name == "wl_seat";
}
void OnWaylandGlobalRemove(void*, wl_registry*, std::uint32_t) {}

// Why SDL's Wayland backend cannot open a window on the compositor, or "".
// SDL 2.26 takes the compositor's seat for granted and crashes in its start
// on one without (a headless or kiosk compositor with no input devices), so
// the compositor is asked first, on a connection of our own.
std::string WaylandTrouble() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return "cannot connect to the Wayland compositor " + WaylandName();
  WaylandOffer offer;
  static constexpr wl_registry_listener kListener{OnWaylandGlobal, OnWaylandGlobalRemove};
  wl_registry* registry = wl_display_get_registry(display);
  const bool answered = registry != nullptr &&
                        wl_registry_add_listener(registry, &kListener, &offer) == 0 &&
                        wl_display_roundtrip(display) >= 0;
  if (registry != nullptr) wl_registry_destroy(registry);
  wl_display_disconnect(display);
  const std::string compositor = "the Wayland compositor " + WaylandName();
  if (!answered) return compositor + " does not answer";
  if (!offer.compositor || !offer.shm || !offer.shell)
    return compositor + " cannot show desktop windows (no xdg_wm_base or wl_shm)";
  if (!offer.seat) return compositor + " has no seat (no keyboard or mouse), which SDL needs";
  return "";
}

// Starts the video system on the first of the desktop's systems that works:
// X11 where DISPLAY is set, Wayland where WAYLAND_DISPLAY is (X11 first when
// both are), or what SDL_VIDEODRIVER names. Only these are tried, so that a
// failed try of another one prints nothing on the terminal. On failure,
// `trouble` says why, or is empty when there is no desktop at all.
bool ProbeVideo(std::string& trouble) {
  std::vector<std::string> drivers;
  if (Named("SDL_VIDEODRIVER")) {
    drivers.emplace_back(std::getenv("SDL_VIDEODRIVER"));
  } else {
    if (Named("DISPLAY")) drivers.emplace_back("x11");
    if (Named("WAYLAND_DISPLAY")) drivers.emplace_back("wayland");
  }
  // The console owns the signals; SDL must not turn Ctrl+C into a quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  for (const std::string& driver : drivers) {
    if (driver.find("wayland") != std::string::npos) {
      if (std::string wayland_trouble = WaylandTrouble(); !wayland_trouble.empty()) {
        trouble = std::move(wayland_trouble);
        continue;
      }
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      trouble = driver + ": " + SDL_GetError();
      continue;
    }
    const char* current = SDL_GetCurrentVideoDriver();
    if (IsHeadlessDriver(current)) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      SDL_Quit();
      continue;
    }
    // On X11 the window's surface is shared memory with the server, not an
    // OpenGL renderer, which without a GPU is a software rasteriser on every
    // core. SDL 2.26 gives a Wayland window no surface of its own: there it
    // comes through a renderer, which only the fallback uses.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION,
                std::strcmp(current, "wayland") == 0 ? "1" : "0");
    trouble.clear();
    return true;
  }
  return false;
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
    if (!changed_.wait_for(lock, kOpenPatience, [this] { return phase_ != Phase::kProbing; }))
      trouble_ = "the display does not answer";
  }

  bool up() {
    std::lock_guard lock(mutex_);
    return phase_ == Phase::kVideoUp || phase_ == Phase::kOpen;
  }

  // Why the video system or the window is not up; "" when there is no
  // desktop to open one on.
  std::string trouble() {
    std::lock_guard lock(mutex_);
    return trouble_;
  }

  // Opens the window, black, and waits for it; false when it could not be
  // opened in time.
  bool OpenWindow() {
    std::unique_lock lock(mutex_);
    if (phase_ != Phase::kVideoUp) return false;
    open_wanted_ = true;
    changed_.notify_all();
    if (!changed_.wait_for(lock, kOpenPatience, [this] { return phase_ != Phase::kVideoUp; })) {
      trouble_ = "the display does not answer";
      return false;
    }
    return phase_ == Phase::kOpen;
  }

  // Hands over a page to show at `retrace`.
  void Show(const std::uint8_t* page, const std::uint8_t* palette, RetraceTime retrace) {
    std::lock_guard lock(mutex_);
    Waiting& slot = waiting_[std::min<std::size_t>(waiting_count_, 1)];
    std::memcpy(slot.page.data(), page, kPageBytes);
    std::memcpy(slot.palette.data(), palette, kPaletteBytes);
    slot.retrace = retrace;
    waiting_count_ = std::min<std::size_t>(waiting_count_ + 1, 2);
    if (wants_page_) changed_.notify_all();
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

  // Where the window was, for the line that tells it is gone.
  bool on_wayland() const { return wayland_display_ != nullptr; }

 private:
  enum class Phase { kProbing, kVideoUp, kOpen, kEnded };

  void SetPhase(Phase phase) {
    std::lock_guard lock(mutex_);
    phase_ = phase;
    changed_.notify_all();
  }

  void SetTrouble(std::string trouble) {
    std::lock_guard lock(mutex_);
    trouble_ = std::move(trouble);
  }

  // A window that worked and then failed: the spin ends as after a key.
  void Fail(const char* what) {
    const std::string reason = SDL_GetError();
    SetTrouble(reason.empty() ? std::string(what) : std::string(what) + ": " + reason);
    window_failed = true;
    key_waiting = true;
  }

  void Run() {
    // The retraces are slept to here too: the least timer slack, so that
    // the wake-up is not put off to group it with others.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::string trouble;
    if (!ProbeVideo(trouble)) {
      SetTrouble(std::move(trouble));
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
    if (connection_lost && buffers_ != nullptr) buffers_->Abandon();
    if (connection_lost && x11_picture_ != nullptr) x11_picture_->Abandon();
    if (!connection_lost) {
      buffers_.reset();
      x11_picture_.reset();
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
                               kPageWidth * scale, kPageHeight * scale, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
      SetTrouble(std::string("SDL cannot make the window: ") + SDL_GetError());
      return false;
    }
    SDL_SetWindowMinimumSize(window_, kPageWidth, kPageHeight);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE) {
      if (info.subsystem == SDL_SYSWM_X11) {
        XSetIOErrorHandler(OnConnectionLost);
        XSetIOErrorExitHandler(info.info.x11.display, OnConnectionLostExit, nullptr);
        x11_picture_ = std::make_unique<X11Picture>();
        if (x11_picture_->Start(info.info.x11.display, info.info.x11.window)) {
          // The server's word that it took a picture comes as an event.
          SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        } else {
          x11_picture_.reset();
        }
      } else if (info.subsystem == SDL_SYSWM_WAYLAND) {
        wayland_display_ = info.info.wl.display;
        buffers_ = std::make_unique<WaylandBuffers>();
        if (!buffers_->Start(info.info.wl.display, info.info.wl.surface)) buffers_.reset();
      }
    }
    // Keys end the animation; no text is typed into the window, and no
    // pointer is drawn over the picture.
    SDL_StopTextInput();
    SDL_ShowCursor(SDL_DISABLE);
    // Black, like display memory after the mode switch.
    if (!Draw(true)) {
      SetTrouble(std::string("the window has no picture: ") + SDL_GetError());
      return false;
    }
    return !connection_lost;
  }

  // Until stopped: events, and each page handed over shown at its retrace.
  void Serve() {
    for (;;) {
      bool new_page = false;
      {
        std::unique_lock lock(mutex_);
        if (stopping_) return;
        if (waiting_count_ == 0) {
          wants_page_ = true;
          changed_.wait_for(lock, kEventPoll, [this] { return stopping_ || waiting_count_ > 0; });
          wants_page_ = false;
        } else if (const RetraceTime retrace = waiting_[0].retrace; RetraceClock::now() < retrace) {
          // A plain sleep: a timed wait on the condition would cost a second
          // call into the kernel when it times out, to hand the lock back. A
          // stop waits for the retrace, at most a period.
          lock.unlock();
          SteadyWaitClock().sleep_until(retrace);
          continue;
        } else {
          // The latest page whose retrace has come; one still to come waits.
          const bool both_due = waiting_count_ == 2 && waiting_[1].retrace <= RetraceClock::now();
          page_.swap(waiting_[both_due ? 1 : 0].page);
          palette_.swap(waiting_[both_due ? 1 : 0].palette);
          if (waiting_count_ == 2 && !both_due) std::swap(waiting_[0], waiting_[1]);
          waiting_count_ = both_due ? 0 : waiting_count_ - 1;
          new_page = true;
        }
      }
      const bool redraw = PumpEvents();
      if (connection_lost) return;
      if ((new_page || redraw || picture_owed_) && !Draw(redraw)) {
        // A compositor that has just gone away fails the picture first.
        if (!CompositorGone()) Fail("the window cannot show the picture");
        return;
      }
      if (connection_lost) return;
    }
  }

  // Takes the window's events; true when the picture must be drawn again.
  bool PumpEvents() {
    bool redraw = false;
    const RetraceTime now = RetraceClock::now();
    if (x11_picture_ == nullptr || x11_picture_->ReadEvents() || now >= next_errands_) {
      if (connection_lost) return false;
      SDL_PumpEvents();
      next_errands_ = now + kVideoSystemErrands;
    }
    SDL_Event event;
    while (!connection_lost &&
           SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      if (EndsAnimation(event)) key_waiting = true;
      if (event.type == SDL_SYSWMEVENT && x11_picture_ != nullptr &&
          event.syswm.msg->subsystem == SDL_SYSWM_X11)
        x11_picture_->Take(event.syswm.msg->msg.x11.event);
      if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                            event.window.event == SDL_WINDOWEVENT_EXPOSED))
        redraw = true;
    }
    CompositorGone();
    return redraw;
  }

  // A Wayland compositor that went away leaves an error on the connection
  // (SDL itself only sends a quit event), and nothing more may go to it.
  bool CompositorGone() {
    if (wayland_display_ == nullptr) return false;
    // A closed socket is an error of the display once events were read from
    // it; a write into it only fails with EPIPE, which the display does not
    // keep as its error.
    const bool gone =
        wl_display_get_error(wayland_display_) != 0 ||
        (wl_display_flush(wayland_display_) < 0 && (errno == EPIPE || errno == ECONNRESET));
    if (!gone) return false;
    connection_lost = true;
    key_waiting = true;
    return true;
  }

  // Draws the page into the window's surface and puts what changed on
  // screen; all of it when `whole`. A surface of other than 32-bit pixels (a 16-bit server) gets
  // the picture through a 32-bit one. False when SDL fails.
  bool Draw(bool whole) {
    if (buffers_ != nullptr) return DrawInBuffers(whole);
    if (x11_picture_ != nullptr) return DrawInX11Picture(whole);
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return false;
    SDL_Surface* target = surface;
    if (surface->format->BytesPerPixel != 4) {
      if (converted_ == nullptr || converted_->w != surface->w || converted_->h != surface->h) {
        SDL_FreeSurface(converted_);
        converted_ =
            SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (converted_ == nullptr) return false;
        whole = true;
      }
      target = converted_;
    }
    for (std::size_t i = 0; i < 256; ++i)
      colours_[i] =
          SDL_MapRGB(target->format, ExpandComponent(palette_[3 * i]),
                     ExpandComponent(palette_[3 * i + 1]), ExpandComponent(palette_[3 * i + 2]));
    const std::uint32_t black = SDL_MapRGB(target->format, 0, 0, 0);
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
    const Rect changed =
        picture_.Draw(page_.data(), colours_.data(), static_cast<std::uint8_t*>(target->pixels),
                      target->w, target->h, target->pitch, black, whole);
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (changed.w == 0) return true;
    // The bands that changed, in one update: one wait for the server.
    std::array<SDL_Rect, kPageHeight / WindowPicture::kBandLines> rects;
    int count = 0;
    for (const Rect& part : picture_.changed_parts()) {
      SDL_Rect& rect = rects[static_cast<std::size_t>(count++)];
      rect = SDL_Rect{part.x, part.y, part.w, part.h};
      if (target != surface) {
        SDL_Rect to = rect;
        if (SDL_BlitSurface(target, &rect, surface, &to) != 0) return false;
      }
    }
    return SDL_UpdateWindowSurfaceRects(window_, rects.data(), count) == 0 || connection_lost;
  }

  // The same on Wayland, into buffers of our own on the window's surface. A
  // picture the compositor has no free buffer for is owed, and drawn again
  // at the next chance.
  bool DrawInBuffers(bool whole) {
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    whole = whole || owed_whole_;
    const WaylandBuffers::Outcome outcome =
        buffers_->Show(page_.data(), Colours().data(), width, height, whole);
    if (outcome == WaylandBuffers::Outcome::kFailed) return false;
    picture_owed_ = outcome == WaylandBuffers::Outcome::kAllBusy;
    owed_whole_ = picture_owed_ && whole;
    return true;
  }

  // The same on X11, through an image of our own the server takes when it
  // can: one still being taken leaves the picture owed.
  bool DrawInX11Picture(bool whole) {
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    whole = whole || owed_whole_;
    const X11Picture::Outcome outcome =
        x11_picture_->Show(page_.data(), Colours().data(), width, height, whole);
    if (outcome == X11Picture::Outcome::kFailed) return false;
    picture_owed_ = outcome == X11Picture::Outcome::kBusy;
    owed_whole_ = picture_owed_ && whole;
    return true;
  }

  // The palette as 0xAARRGGBB colours, worked out again only when it
  // changes: most pages come in the colours of the one before.
  const ArgbPalette& Colours() {
    if (palette_ != argb_palette_of_) {
      ExpandPalette(palette_.data(), argb_colours_);
      argb_palette_of_ = palette_;
    }
    return argb_colours_;
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Phase phase_ = Phase::kProbing;
  std::string trouble_;
  bool open_wanted_ = false;
  bool stopping_ = false;
  // Pages handed over and not yet shown, the earlier first.
  struct Waiting {
    std::vector<std::uint8_t> page = std::vector<std::uint8_t>(kPageBytes);
    std::vector<std::uint8_t> palette = std::vector<std::uint8_t>(kPaletteBytes);
    RetraceTime retrace{};
  };
  std::array<Waiting, 2> waiting_;
  std::size_t waiting_count_ = 0;
  bool wants_page_ = false;  // the thread waits for a page: Show wakes it

  // The window thread's own.
  SDL_Window* window_ = nullptr;
  wl_display* wayland_display_ = nullptr;
  SDL_Surface* converted_ = nullptr;
  std::unique_ptr<WaylandBuffers> buffers_;
  std::unique_ptr<X11Picture> x11_picture_;
  bool picture_owed_ = false, owed_whole_ = false;
  RetraceTime next_errands_{};  // when the video system must look at the connection
  std::vector<std::uint8_t> page_ = std::vector<std::uint8_t>(kPageBytes);
  std::vector<std::uint8_t> palette_ = std::vector<std::uint8_t>(kPaletteBytes);
  std::array<std::uint32_t, 256> colours_{};
  ArgbPalette argb_colours_{};
  std::vector<std::uint8_t> argb_palette_of_;  // the palette argb_colours_ holds: none yet
  WindowPicture picture_;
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
  // A failure stays: it ends every later wait for a key too.
  if (!connection_lost && !window_failed) key_waiting = false;
}

// At x_set_mode: the window, open and black since the screen was chosen,
// takes the pace and the keys.
void Open() {
  pacer.Start();
  window_open = true;
  SetScreenKeySource(WindowKeyAvailable, WindowTakeKey);
}

// At every flip: the page goes to the window thread, and the flip returns at
// the retrace, whatever the window thread is doing.
void Present(const std::uint8_t* page, const std::uint8_t* palette) {
  const RetraceTime retrace = pacer.ScheduleNext();
  if (window_open && !connection_lost && !window_failed)
    window_thread->Show(page, palette, retrace);
  pacer.WaitUntil(retrace);
}

// At x_text_mode: the window goes, and the video system with it, so the
// terminal is the only screen left for the closing lines.
void Close() {
  SetScreenKeySource(nullptr, nullptr);
  window_thread->Stop();
  window_open = false;
  if (connection_lost) {
    if (window_thread->on_wayland()) {
      std::fprintf(stderr,
                   "lumitrax: lost the connection to the Wayland compositor %s; the window is "
                   "gone\n",
                   WaylandName().c_str());
    } else {
      const char* display = std::getenv("DISPLAY");
      std::fprintf(stderr,
                   "lumitrax: lost the connection to the X server%s%s; the window is gone\n",
                   display != nullptr ? " on " : "", display != nullptr ? display : "");
    }
  } else if (window_failed) {
    const std::string trouble = window_thread->trouble();
    std::fprintf(stderr, "lumitrax: %s; the window is gone\n",
                 trouble.empty() ? "the window failed" : trouble.c_str());
  }
}

constexpr KitScreen kWindowScreen{Open, Present, Close};

// Leaves the window for the terminal: one line says why, unless there was
// no desktop to open one on.
const KitScreen* GiveUp() {
  const std::string trouble = window_thread->trouble();
  if (!trouble.empty()) std::fprintf(stderr, "lumitrax: no window: %s\n", trouble.c_str());
  if (window_thread->Stop()) delete window_thread;
  window_thread = nullptr;
  return nullptr;
}

}  // namespace

const KitScreen* WindowScreen() {
  if (window_thread == nullptr) {
    window_thread = new WindowThread;
    if (!window_thread->up() || !window_thread->OpenWindow()) return GiveUp();
  }
  return &kWindowScreen;
}

bool WindowFailed() {
  return connection_lost || window_failed;
}

}  // namespace platform::screens
