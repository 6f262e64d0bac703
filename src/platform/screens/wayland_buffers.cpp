/*
 * Shows page pictures on a Wayland surface from memory shared with the compositor. Start binds
 * wl_shm on a private event queue and must succeed before Show is called. Show picks or makes an
 * idle buffer, has its WindowPicture draw into it, widens the drawn box through the DamageBook,
 * then attaches, commits and flushes. A buffer's busy flag ties the two directions together: Show
 * sets it on commit, and the release event clears it when the private queue is next dispatched.
 */
#include "platform/screens/wayland_buffers.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace platform::screens {
namespace {

// `data` is the address of shm_, handed over by Start. The first wl_shm announced is bound and
// later ones are passed over.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
  auto** shm = static_cast<wl_shm**>(data);
  if (*shm == nullptr && std::string_view(interface) == "wl_shm")
    *shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemove};

// `data` points at the busy flag inside the Buffer, so a Buffer must not move while its wl_buffer
// lives.
void OnRelease(void* data, wl_buffer*) {
  *static_cast<bool*>(data) = false;
}
constexpr wl_buffer_listener kBufferListener{OnRelease};

}  // namespace

WaylandBuffers::~WaylandBuffers() {
  // Null when Start got no queue or after Abandon; otherwise queue_ is valid too, since Start sets
  // display_ only once the queue exists. The queue goes last, after the proxies that use it.
  if (display_ == nullptr) return;
  for (Buffer& buffer : buffers_) Free(buffer);
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  wl_display_flush(display_);
  wl_event_queue_destroy(queue_);
}

bool WaylandBuffers::Start(wl_display* display, wl_surface* surface) {
  queue_ = wl_display_create_queue(display);
  if (queue_ == nullptr) return false;
  display_ = display;
  surface_ = surface;
  // The registry is asked through a wrapper on our queue, so that its
  // answers never reach the video system's handlers.
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  if (wrapper == nullptr) return false;
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue_);
  registry_ = wl_display_get_registry(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  // The roundtrip returns once the announced globals have been handled, so shm_ is settled by the
  // check below.
  if (registry_ == nullptr || wl_registry_add_listener(registry_, &kRegistryListener, &shm_) != 0 ||
      wl_display_roundtrip_queue(display, queue_) < 0)
    return false;
  return shm_ != nullptr;
}

bool WaylandBuffers::Make(Buffer& buffer, int width, int height) {
  // Four bytes a pixel: 1280 x 960 gives a stride of 5120 and 4915200 bytes.
  const int stride = width * 4;
  const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  const int fd = memfd_create("lumitrax-picture", MFD_CLOEXEC);
  if (fd < 0) return false;
  void* pixels = MAP_FAILED;
  // A new memfd is empty, so it needs its size before its pages can be used.
  if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
    pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    close(fd);
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(bytes));
  close(fd);  // the compositor has its own
  buffer.buffer = pool == nullptr ? nullptr
                                  : wl_shm_pool_create_buffer(pool, 0, width, height, stride,
                                                              WL_SHM_FORMAT_XRGB8888);
  // The wl_buffer keeps the pool's memory alive, so the pool object can go at once.
  if (pool != nullptr) wl_shm_pool_destroy(pool);
  // Stored before the check, so that Free can unmap them when no wl_buffer was made.
  buffer.pixels = static_cast<std::uint8_t*>(pixels);
  buffer.bytes = bytes;
  if (buffer.buffer == nullptr) {
    Free(buffer);
    return false;
  }
  wl_buffer_add_listener(buffer.buffer, &kBufferListener, &buffer.busy);
  buffer.width = width;
  buffer.height = height;
  buffer.busy = false;
  // The new mapping may land at the old address, where a kept picture would take the area as
  // already drawn; a fresh one has no area and draws whole.
  buffer.picture = WindowPicture{};
  book_.Forget(static_cast<std::size_t>(&buffer - buffers_.data()));
  return true;
}

void WaylandBuffers::Free(Buffer& buffer) {
  // A buffer the compositor still holds may go: it keeps what it took.
  if (buffer.buffer != nullptr) wl_buffer_destroy(buffer.buffer);
  if (buffer.pixels != nullptr) munmap(buffer.pixels, buffer.bytes);
  buffer.buffer = nullptr;
  buffer.pixels = nullptr;
  buffer.width = buffer.height = 0;
  buffer.busy = false;
}

WaylandBuffers::Outcome WaylandBuffers::Show(const std::uint8_t* page, const std::uint32_t* colours,
                                             int width, int height, bool whole) {
  if (width <= 0 || height <= 0) return Outcome::kUnchanged;
  // What is on the surface already is not sent again.
  if (!whole && width == shown_width_ && height == shown_height_ &&
      std::memcmp(page, shown_page_.data(), shown_page_.size()) == 0 &&
      std::memcmp(colours, shown_colours_.data(), sizeof shown_colours_) == 0)
    return Outcome::kUnchanged;
  // The releases the video system has read so far.
  if (wl_display_dispatch_queue_pending(display_, queue_) < 0) return Outcome::kFailed;
  Buffer* free = nullptr;
  for (Buffer& buffer : buffers_) {
    // After a resize every buffer of the old size goes, busy or not, which empties its slot for
    // Make.
    if (buffer.buffer != nullptr && (buffer.width != width || buffer.height != height)) {
      Free(buffer);
      whole = true;
    }
    if (free == nullptr && buffer.buffer != nullptr && !buffer.busy) free = &buffer;
  }
  // Buffers are made on demand, at most one a call, so a further one appears only while those
  // before it are held.
  if (free == nullptr) {
    for (Buffer& buffer : buffers_) {
      if (buffer.buffer != nullptr) continue;
      if (!Make(buffer, width, height)) return Outcome::kFailed;
      free = &buffer;
      break;
    }
  }
  // The shown_ copies are still untouched here, so a retry with the same page is not mistaken for
  // unchanged.
  if (free == nullptr) return Outcome::kAllBusy;
  const Rect drawn =
      free->picture.Draw(page, colours, free->pixels, width, height, width * 4, 0xff000000u, whole);
  // The box also covers what this buffer missed: drawn {0, 0, 10, 10} with {20, 0, 10, 10} owed
  // gives {0, 0, 30, 10}.
  const Rect damage = book_.Shown(static_cast<std::size_t>(free - buffers_.data()), drawn);
  if (damage.w == 0) return Outcome::kUnchanged;
  wl_surface_attach(surface_, free->buffer, 0, 0);
  // The surface was made elsewhere, so its version is asked: an older one has no damage_buffer
  // request.
  if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface_)) >=
      WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
    wl_surface_damage_buffer(surface_, damage.x, damage.y, damage.w, damage.h);
  else  // at a buffer scale of 1 the surface's own units are the same
    wl_surface_damage(surface_, damage.x, damage.y, damage.w, damage.h);
  wl_surface_commit(surface_);
  free->busy = true;
  std::memcpy(shown_page_.data(), page, shown_page_.size());
  std::memcpy(shown_colours_.data(), colours, sizeof shown_colours_);
  shown_width_ = width;
  shown_height_ = height;
  // Out now, at the retrace, not when the events are next read; a
  // compositor that does not read yet gets it later.
  if (wl_display_flush(display_) < 0 && errno != EAGAIN) return Outcome::kFailed;
  return Outcome::kShown;
}

void WaylandBuffers::Abandon() {
  // The destructor then returns at once; Show must not be called after this, as it needs the
  // display.
  display_ = nullptr;
}

}  // namespace platform::screens
