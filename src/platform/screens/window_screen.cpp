// The window: the shown page on the desktop, scaled up by whole factors with
// sharp pixels and kept 4:3 however the window is shaped. The frame rate is
// the pacer's, never the host display's: the renderer is made without vsync.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console/screen_hooks.h"
#include "platform/screens/geometry.h"
#include "platform/screens/retrace.h"
#include "platform/screens/screens.h"
#include "platform/screens/window_keys.h"

namespace platform::screens {
namespace {

struct WindowState {
  bool video_up = false;  // the video system answered the probe
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;  // the last page shown, in colour
  bool key_waiting = false;
};

WindowState state;
Pacer pacer;
ArgbPalette argb_palette;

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
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  if (IsHeadlessDriver(SDL_GetCurrentVideoDriver())) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    return false;
  }
  return true;
}

void ShutDown() {
  if (state.texture != nullptr) SDL_DestroyTexture(state.texture);
  if (state.renderer != nullptr) SDL_DestroyRenderer(state.renderer);
  if (state.window != nullptr) SDL_DestroyWindow(state.window);
  state = WindowState{};
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

// The scale that fits the desktop the window opens on, in the desktop's
// units (points on a HiDPI display, like the window's own size).
int ScaleForDesktop() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
    return WindowScale(usable.w, usable.h);
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) return WindowScale(mode.w, mode.h);
  return 1;
}

bool CreateWindow() {
  const int scale = ScaleForDesktop();
  state.window = SDL_CreateWindow("LUMITRAX", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  kPictureWidth * scale, kPictureHeight * scale,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (state.window == nullptr) return false;
  SDL_SetWindowMinimumSize(state.window, kPictureWidth, kPictureHeight);
  // No SDL_RENDERER_PRESENTVSYNC: a present returns at once and the pacer
  // alone decides when the next one comes.
  state.renderer = SDL_CreateRenderer(state.window, -1, 0);
  if (state.renderer == nullptr)
    state.renderer = SDL_CreateRenderer(state.window, -1, SDL_RENDERER_SOFTWARE);
  if (state.renderer == nullptr) return false;
  state.texture = SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_ARGB8888,
                                    SDL_TEXTUREACCESS_STREAMING, kPictureWidth, kPictureHeight);
  if (state.texture == nullptr) return false;
  SDL_SetTextureScaleMode(state.texture, SDL_ScaleModeNearest);
  // Keys end the animation; no text is typed into the window.
  SDL_StopTextInput();
  return true;
}

// Queues the picture, letterboxed into the drawable (pixels, not points).
void RenderPicture() {
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(state.renderer, &width, &height) != 0) return;
  const Rect box = LetterboxRect(width, height);
  const SDL_Rect destination{box.x, box.y, box.w, box.h};
  SDL_SetRenderDrawColor(state.renderer, 0, 0, 0, 255);
  SDL_RenderClear(state.renderer);
  SDL_RenderCopy(state.renderer, state.texture, nullptr, &destination);
}

// Takes the window's events: keys, closing, and changes of size or exposure,
// after which the last picture is drawn again.
void PumpEvents() {
  bool redraw = false;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (EndsAnimation(event)) state.key_waiting = true;
    if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                          event.window.event == SDL_WINDOWEVENT_EXPOSED))
      redraw = true;
  }
  if (redraw) {
    RenderPicture();
    SDL_RenderPresent(state.renderer);
  }
}

// The window's own keys for the console: a key (not a modifier alone) or the
// window being closed.
bool WindowKeyAvailable() {
  if (state.window == nullptr) return false;
  PumpEvents();
  return state.key_waiting;
}

void WindowTakeKey() {
  state.key_waiting = false;
}

void FillTexture(const std::uint8_t* page, const std::uint8_t* palette) {
  ExpandPalette(palette, argb_palette);
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(state.texture, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < kPictureHeight; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
    const std::uint8_t* source = page + y * kPictureWidth;
    for (int x = 0; x < kPictureWidth; ++x) row[x] = argb_palette[source[x]];
  }
  SDL_UnlockTexture(state.texture);
}

// At x_set_mode: the window appears, black, like display memory after the
// mode switch.
void Open() {
  pacer.Start();
  if (!state.video_up) return;
  if (!CreateWindow()) {
    std::fprintf(stderr, "LUMITRAX: cannot open the window: %s\n", SDL_GetError());
    ShutDown();
    return;
  }
  static const std::uint8_t kBlackPage[kPictureWidth * kPictureHeight] = {};
  static const std::uint8_t kBlackPalette[768] = {};
  FillTexture(kBlackPage, kBlackPalette);
  RenderPicture();
  SDL_RenderPresent(state.renderer);
  SetScreenKeySource(WindowKeyAvailable, WindowTakeKey);
}

// At every flip: the picture is converted and scaled before the retrace, so
// that at the retrace only the finished picture is put on screen.
void Present(const std::uint8_t* page, const std::uint8_t* palette) {
  if (state.window == nullptr) {
    pacer.WaitForRetrace();
    return;
  }
  PumpEvents();
  FillTexture(page, palette);
  RenderPicture();
  SDL_RenderFlush(state.renderer);
  pacer.WaitUntil(pacer.ScheduleNext());
  SDL_RenderPresent(state.renderer);
}

// At x_text_mode: the window goes, and the video system with it, so the
// terminal is the only screen left for the closing lines.
void Close() {
  SetScreenKeySource(nullptr, nullptr);
  if (state.video_up) ShutDown();
}

constexpr KitScreen kWindowScreen{Open, Present, Close};

}  // namespace

const KitScreen* WindowScreen() {
  if (!state.video_up) state.video_up = ProbeVideo();
  return state.video_up ? &kWindowScreen : nullptr;
}

bool WindowFailed() {
  return false;
}

}  // namespace platform::screens
