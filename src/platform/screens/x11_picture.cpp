#include "platform/screens/x11_picture.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <cstddef>
#include <cstring>

namespace platform::screens {
namespace {

// Set when the server refuses to attach the memory (it is on another
// machine, or may not see ours); asked for only around the attach.
std::atomic<bool> attach_refused{false};
int OnAttachError(Display*, XErrorEvent*) {
  attach_refused = true;
  return 0;
}

}  // namespace

X11Picture::~X11Picture() {
  if (display_ == nullptr) return;
  Free();
  if (gc_ != nullptr) XFreeGC(display_, gc_);
  XFlush(display_);
}

bool X11Picture::Start(Display* display, Window window) {
  if (XShmQueryExtension(display) == False) return false;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  const Visual* visual = attributes.visual;
  // SDL may pick a DirectColor visual (Xvfb's first) with the same layout.
  if (visual == nullptr || (visual->c_class != TrueColor && visual->c_class != DirectColor) ||
      visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 || visual->blue_mask != 0xff ||
      (attributes.depth != 24 && attributes.depth != 32))
    return false;
  display_ = display;
  window_ = window;
  visual_ = attributes.visual;
  depth_ = attributes.depth;
  completion_ = XShmGetEventBase(display) + ShmCompletion;
  gc_ = XCreateGC(display, window, 0, nullptr);
  // The first image shows whether the server takes our memory.
  return gc_ != nullptr && Make(attributes.width, attributes.height);
}

bool X11Picture::Make(int width, int height) {
  image_ = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr,
                           &shm_, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (image_ == nullptr) return false;
  if (image_->bits_per_pixel != 32) {
    Free();
    return false;
  }
  const std::size_t bytes =
      static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(height);
  shm_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (shm_.shmid < 0) {
    Free();
    return false;
  }
  void* memory = shmat(shm_.shmid, nullptr, 0);
  // Gone from the system once both sides have let go of it.
  shmctl(shm_.shmid, IPC_RMID, nullptr);
  if (memory == reinterpret_cast<void*>(-1)) {
    shm_.shmid = -1;
    Free();
    return false;
  }
  shm_.shmaddr = image_->data = static_cast<char*>(memory);
  shm_.readOnly = False;
  attach_refused = false;
  XSync(display_, False);
  int (*before)(Display*, XErrorEvent*) = XSetErrorHandler(OnAttachError);
  const bool attached = XShmAttach(display_, &shm_) != 0;
  XSync(display_, False);
  XSetErrorHandler(before);
  if (!attached || attach_refused) {
    shm_.shmseg = 0;
    Free();
    return false;
  }
  picture_ = WindowPicture{};
  return true;
}

void X11Picture::Free() {
  if (image_ == nullptr) return;
  if (shm_.shmseg != 0) XShmDetach(display_, &shm_);
  if (shm_.shmaddr != nullptr) shmdt(shm_.shmaddr);
  image_->data = nullptr;  // not Xlib's to free
  XDestroyImage(image_);
  image_ = nullptr;
  shm_ = XShmSegmentInfo{};
  busy_ = false;
}

X11Picture::Outcome X11Picture::Show(const std::uint8_t* page, const std::uint32_t* colours,
                                     int width, int height, bool whole) {
  if (width <= 0 || height <= 0) return Outcome::kUnchanged;
  if (busy_) return Outcome::kBusy;
  if (image_ != nullptr && (image_->width != width || image_->height != height)) Free();
  if (image_ == nullptr) {
    if (!Make(width, height)) return Outcome::kFailed;
    whole = true;
  }
  picture_.Draw(page, colours, reinterpret_cast<std::uint8_t*>(image_->data), width, height,
                image_->bytes_per_line, 0xff000000u, whole);
  const std::span<const Rect> parts = picture_.changed_parts();
  if (parts.empty()) return Outcome::kUnchanged;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Rect& r = parts[i];
    // The server tells when it has done the last: the others come before.
    XShmPutImage(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                 static_cast<unsigned>(r.h), i + 1 == parts.size() ? True : False);
  }
  busy_ = true;
  XFlush(display_);
  return Outcome::kShown;
}

void X11Picture::Take(const XEvent& event) {
  if (event.type != completion_) return;
  XShmCompletionEvent done;
  static_assert(sizeof done <= sizeof event);
  std::memcpy(&done, &event, sizeof done);
  if (done.shmseg == shm_.shmseg) busy_ = false;
}

bool X11Picture::ReadEvents() {
  if (display_ == nullptr) return true;
  if (busy_) {
    // Looked for among the events read before, then read for.
    XEvent event;
    if (XCheckTypedEvent(display_, completion_, &event) != False) Take(event);
  } else {
    XEventsQueued(display_, QueuedAfterReading);
  }
  return XEventsQueued(display_, QueuedAlready) > 0;
}

}  // namespace platform::screens
