/*
 * Streams pages into an animated GIF through giflib, whose output goes to the caller's sink. The
 * constructor writes the header, palette and loop extension, Add writes one image per page, and
 * Finish writes the end of the file. The first error is kept in error_, and Add refuses pages from
 * then on.
 */
#include "writers/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "writers/changed_rect.h"
#include "writers/palette_rgb.h"

namespace v10 {

// Six source frames last about a tenth of a second, and both rates give them 10 hundredths: five
// delays of 2 at rate 50, or 3, 3 and 4 for indices 0, 2 and 4 at 30. A rate other than 50 is
// handled as 30.
int GifDelayFor(int rate, long index) {
  if (rate == 50) return index % 6 == 5 ? 0 : 2;
  if (index % 2 != 0) return 0;
  return (index / 2) % 3 == 2 ? 4 : 3;
}

GifAnimation::GifAnimation(ByteSink sink, int width, int height, const std::uint8_t* palette,
                           int scale)
    : sink_(std::move(sink)), width_(width), height_(height), scale_(scale) {
  // A local class of a member function may reach the private members, which a free callback could
  // not.
  struct Output {
    static int Write(GifFileType* gif, const GifByteType* data, int length) {
      auto* self = static_cast<GifAnimation*>(gif->UserData);
      // A count other than `length` tells giflib that the write failed. After one failure the sink
      // is not called again.
      if (self->sink_failed_ || length < 0) return 0;
      if (!self->sink_(std::span<const std::uint8_t>(data, static_cast<std::size_t>(length)))) {
        self->sink_failed_ = true;
        return 0;
      }
      return length;
    }
  };
  int error = 0;
  // giflib keeps `this` as UserData, so the object must stay at its address; the deleted copy
  // operations ensure that.
  gif_ = EGifOpen(this, &Output::Write, &error);
  if (gif_ == nullptr) {
    error_ = GifErrorString(error);
    return;
  }
  // The version has to be set before the screen descriptor, because the file's signature is
  // written with it.
  EGifSetGifVersion(gif_, true);
  GifColorType colors[256];
  const auto rgb = PaletteRgb8(palette);
  for (std::size_t i = 0; i < rgb.size(); ++i) colors[i] = {rgb[i].red, rgb[i].green, rgb[i].blue};
  ColorMapObject* map = GifMakeMapObject(256, colors);
  const bool ok =
      Check(map == nullptr ? GIF_ERROR : GIF_OK, "colour map") &&
      Check(EGifPutScreenDesc(gif_, width * scale, height * scale, 8, 0, map), "screen descriptor");
  // giflib made its own copy of the map for the screen descriptor, so this one is freed on success
  // and failure alike.
  GifFreeMapObject(map);
  if (!ok) return;
  // Loop forever: the application extension that players know for it.
  static const GifByteType kLoop[3] = {1, 0, 0};
  Check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE), "loop extension") &&
      Check(EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0"), "loop extension") &&
      Check(EGifPutExtensionBlock(gif_, 3, kLoop), "loop extension") &&
      Check(EGifPutExtensionTrailer(gif_), "loop extension");
  row_.resize(static_cast<std::size_t>(width) * scale);
}

GifAnimation::~GifAnimation() {
  if (gif_ != nullptr) {
    int error = 0;
    EGifCloseFile(gif_, &error);
  }
}

// Only the first failure sets the message; later ones merely return false.
bool GifAnimation::Check(int status, const char* what) {
  if (status == GIF_OK) return true;
  if (error_.empty())
    error_ = sink_failed_
                 ? std::string("cannot write: ") + std::strerror(errno)
                 : std::string(what) + ": " + GifErrorString(gif_ != nullptr ? gif_->Error : 0);
  return false;
}

bool GifAnimation::WriteRect(const std::uint8_t* page, int left, int top, int right, int bottom,
                             int delay) {
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;  // the next frame draws over this one
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  // The bounds are inclusive, hence the + 1: columns 10 to 12 at scale 2 start at 20 and are 6
  // wide.
  const int w = (right - left + 1) * scale_, h = (bottom - top + 1) * scale_;
  if (!Check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension), "frame delay") ||
      !Check(EGifPutImageDesc(gif_, left * scale_, top * scale_, w, h, false, nullptr),
             "image descriptor"))
    return false;
  for (int y = top; y <= bottom; ++y) {
    const std::uint8_t* source = page + static_cast<std::size_t>(y) * width_ + left;
    // At scale 2 the source columns run 0, 0, 1, 1 and so on; `w` never exceeds the size of row_
    // for bounds inside the page.
    for (int x = 0; x < w; ++x) row_[x] = source[x / scale_];
    for (int k = 0; k < scale_; ++k)
      if (!Check(EGifPutLine(gif_, row_.data(), w), "image")) return false;
  }
  return true;
}

bool GifAnimation::Add(const std::uint8_t* page, int delay) {
  if (gif_ == nullptr || !error_.empty()) return false;
  const std::size_t size = static_cast<std::size_t>(width_) * height_;
  // An empty previous_ marks the first frame, which must cover the whole screen.
  if (previous_.empty()) {
    previous_.assign(page, page + size);
    return WriteRect(page, 0, 0, width_ - 1, height_ - 1, delay);
  }
  const PageRect r = ChangedRect(page, previous_.data(), width_, height_);
  // The copy must follow the comparison, which needs the old page.
  std::copy(page, page + size, previous_.begin());
  // Nothing changed: one unchanged pixel carries the delay.
  if (r.empty()) return WriteRect(page, 0, 0, 0, 0, delay);
  return WriteRect(page, r.left, r.top, r.right, r.bottom, delay);
}

bool GifAnimation::Finish() {
  if (gif_ == nullptr) return false;
  int error = 0;
  const int status = EGifCloseFile(gif_, &error);
  // Cleared whatever the status, so that the destructor does not close the file twice and later
  // calls return false.
  gif_ = nullptr;
  if (status != GIF_OK && error_.empty())
    error_ = sink_failed_ ? std::string("cannot write: ") + std::strerror(errno)
                          : std::string("closing: ") + GifErrorString(error);
  return error_.empty();
}

}  // namespace v10
