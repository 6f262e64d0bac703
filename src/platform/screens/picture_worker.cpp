#include "platform/screens/picture_worker.h"

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

namespace platform::screens {
namespace {

// Terminals that know it show a picture whole, not row by row; the others
// ignore it.
constexpr std::string_view kBeginUpdate = "\x1b[?2026h";
constexpr std::string_view kEndUpdate = "\x1b[?2026l";

}  // namespace

PictureWorker::PictureWorker(const TerminalMode& mode) : mode_(mode) {
  // Symbols cost far less than a frame to make: they are made at once on
  // the caller's thread, without a page to copy or a thread to wake.
  if (mode.graphics == TerminalGraphics::kSymbols) return;
  // The thread starts with every signal blocked, so that the handlers of
  // the console and of the screen always run on the frame loop's thread.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  thread_ = std::thread(&PictureWorker::Run, this);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

PictureWorker::~PictureWorker() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool PictureWorker::Offer(const std::uint8_t* page, const std::uint8_t* palette,
                          const TerminalPicture& place) {
  if (!thread_.joinable()) {
    if (finished_) return false;
    const bool forget = forget_;
    forget_ = false;
    finished_ = MakePicture(page, palette, place, forget, picture_);
    return true;
  }
  {
    std::lock_guard lock(mutex_);
    if (job_waiting_ || making_ || finished_) return false;
    std::memcpy(page_, page, sizeof page_);
    std::memcpy(palette_, palette, sizeof palette_);
    place_ = place;
    job_waiting_ = true;
    job_generation_ = generation_;
  }
  wake_.notify_one();
  return true;
}

bool PictureWorker::Take(std::string& out) {
  std::lock_guard lock(mutex_);
  if (!finished_) return false;
  out.swap(picture_);
  finished_ = false;
  return true;
}

void PictureWorker::Discard() {
  std::lock_guard lock(mutex_);
  ++generation_;
  job_waiting_ = false;
  finished_ = false;
  forget_ = true;
}

bool PictureWorker::MakePicture(const std::uint8_t* page, const std::uint8_t* palette,
                                const TerminalPicture& place, bool forget, std::string& picture) {
  // The maker is made again only when the picture's place changes.
  if (maker_ == nullptr || !(maker_place_.cells == place.cells) ||
      maker_place_.pixel_width != place.pixel_width ||
      maker_place_.pixel_height != place.pixel_height || maker_place_.scale != place.scale ||
      maker_place_.offset_x != place.offset_x || maker_place_.offset_y != place.offset_y) {
    maker_ = std::make_unique<TerminalPictureMaker>(mode_, place);
    maker_place_ = place;
  } else if (forget) {
    maker_->Forget();
  }
  picture.clear();
  picture += kBeginUpdate;
  const std::size_t begun = picture.size();
  maker_->Make(page, palette, picture);
  // Nothing changed: nothing to write.
  if (picture.size() == begun) {
    picture.clear();
    return false;
  }
  picture += kEndUpdate;
  return true;
}

void PictureWorker::Run() {
  std::string picture;
  for (;;) {
    unsigned generation = 0;
    bool forget = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || job_waiting_; });
      if (stopping_) return;
      job_waiting_ = false;
      making_ = true;
      generation = job_generation_;
      forget = forget_;
      forget_ = false;
    }
    const bool made = MakePicture(page_, palette_, place_, forget, picture);
    {
      std::lock_guard lock(mutex_);
      making_ = false;
      if (made && generation == generation_) {
        picture_.swap(picture);
        finished_ = true;
      }
    }
  }
}

}  // namespace platform::screens
