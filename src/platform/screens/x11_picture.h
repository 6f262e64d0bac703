#pragma once
// The window's pictures on X11, sent without waiting for the server: an
// image in memory shared with the X server (MIT-SHM), drawn only where the
// page changed and put on the window band by band, the server telling with
// an event when it has taken it. Until then the image is not drawn again:
// the next picture waits, or, at the next page, is left out for a later one.
// A picture then costs one wake of the window thread, at its retrace, not a
// second one for the server's answer, and one read of the connection.
//
// It works on the connection the video system opened, on the thread that
// owns the window. It reads the connection itself, once a picture, and takes
// the server's word from there; one the video system read first reaches it
// among the video system's events.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>

#include "platform/screens/window_picture.h"

namespace platform::screens {

class X11Picture {
 public:
  X11Picture() = default;
  ~X11Picture();
  X11Picture(const X11Picture&) = delete;
  X11Picture& operator=(const X11Picture&) = delete;

  // False when the server cannot share memory with us (another machine), or
  // the window's pixels are not 32-bit 0xRRGGBB.
  bool Start(Display* display, Window window);

  enum class Outcome { kShown, kUnchanged, kBusy, kFailed };

  // Draws the page (palette indices) in these colours (0xAARRGGBB) at
  // width x height into the image and puts what changed on the window (all
  // of it when `whole`). kBusy: the server has not taken the last one yet,
  // show it again soon.
  Outcome Show(const std::uint8_t* page, const std::uint32_t* colours, int width, int height,
               bool whole);

  // An event of the connection; the server's word that it took the image.
  void Take(const XEvent& event);

  // Reads the connection once, and takes the server's word that it took the
  // image if that has come. True when other events wait, for the video
  // system to take: without them it need not read the connection again.
  bool ReadEvents();

  // Leaves everything without a word to the server: for a connection that
  // is gone.
  void Abandon() { display_ = nullptr; }

 private:
  bool Make(int width, int height);
  void Free();

  Display* display_ = nullptr;
  Window window_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  GC gc_ = nullptr;
  int completion_ = 0;  // the event type that says a put is done
  XShmSegmentInfo shm_{};
  XImage* image_ = nullptr;
  bool busy_ = false;  // the server may still read the image
  WindowPicture picture_;
};

}  // namespace platform::screens
