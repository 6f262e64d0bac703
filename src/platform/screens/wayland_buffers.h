#pragma once
// The window's pictures on Wayland without a renderer: buffers in memory
// shared with the compositor (wl_shm), attached to the window's own
// wl_surface, each telling the compositor only the box that changed.
//
// A compositor holds a buffer until it has taken the next one, so a few are
// kept and drawn in turn. Each keeps the page it last showed (its own
// WindowPicture), so drawing into it redraws only what differs from that;
// a DamageBook says what the compositor is told changed.
//
// It works on the connection the video system opened, on a queue of its
// own, on the thread that owns the window; the events reach its queue when
// the video system reads them.
#include <array>
#include <cstdint>

#include "platform/screens/geometry.h"
#include "platform/screens/window_picture.h"

struct wl_buffer;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_surface;

namespace platform::screens {

class WaylandBuffers {
 public:
  WaylandBuffers() = default;
  ~WaylandBuffers();
  WaylandBuffers(const WaylandBuffers&) = delete;
  WaylandBuffers& operator=(const WaylandBuffers&) = delete;

  // Finds the compositor's shared memory on `display` for `surface`; false
  // when it offers none.
  bool Start(wl_display* display, wl_surface* surface);

  enum class Outcome { kShown, kUnchanged, kAllBusy, kFailed };

  // Draws the page (palette indices) in these colours (0xAARRGGBB) at
  // width x height into a free buffer and puts it on the surface, or, when
  // nothing changed, does nothing (kUnchanged). kAllBusy: the compositor
  // holds every buffer, show it again soon. All of it is drawn when `whole`.
  Outcome Show(const std::uint8_t* page, const std::uint32_t* colours, int width, int height,
               bool whole);

  // Leaves everything without a word to the compositor: for a connection
  // that is gone.
  void Abandon();

 private:
  struct Buffer {
    wl_buffer* buffer = nullptr;
    std::uint8_t* pixels = nullptr;
    std::size_t bytes = 0;
    int width = 0, height = 0;
    bool busy = false;  // the compositor holds it
    WindowPicture picture;
  };
  static constexpr std::size_t kBuffers = 3;
  static_assert(kBuffers <= DamageBook::kMostBuffers);

  bool Make(Buffer& buffer, int width, int height);
  void Free(Buffer& buffer);

  wl_display* display_ = nullptr;
  wl_surface* surface_ = nullptr;
  wl_event_queue* queue_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_shm* shm_ = nullptr;
  std::array<Buffer, kBuffers> buffers_{};
  DamageBook book_;
  // What the surface shows now.
  std::array<std::uint8_t, kPageWidth * kPageHeight> shown_page_{};
  std::array<std::uint32_t, 256> shown_colours_{};
  int shown_width_ = 0, shown_height_ = 0;
};

}  // namespace platform::screens
