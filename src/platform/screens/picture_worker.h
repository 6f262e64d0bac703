#pragma once
// Makes the terminal's pictures on a thread of its own. A sixel or kitty
// picture can take longer to make than a frame lasts; with the making off
// the frame loop's thread, the loop only hands pages over and never waits
// for a picture. Symbols take a small part of a frame: they are made at once
// on the caller's thread, with no thread at all.
//
// A page that changes nothing on the terminal gives no picture. The worker
// never touches the terminal: all output stays with the frame loop's thread,
// which also handles every signal (the worker blocks them).
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "display/kit.h"
#include "platform/screens/geometry.h"
#include "platform/screens/terminal_picture.h"

namespace platform::screens {

class PictureWorker {
 public:
  explicit PictureWorker(const TerminalMode& mode);
  // Waits for the picture in the making, then stops the thread.
  ~PictureWorker();
  PictureWorker(const PictureWorker&) = delete;
  PictureWorker& operator=(const PictureWorker&) = delete;

  // Hands over a page to picture at `place`, if the worker is free: neither
  // making a picture nor holding one that has not been taken. The page and
  // palette are copied.
  bool Offer(const std::uint8_t* page, const std::uint8_t* palette, const TerminalPicture& place);

  // Moves the finished picture, if there is one, into `out`. It is complete:
  // shown whole where the terminal can, positioned, never scrolling.
  bool Take(std::string& out);

  // Drops the picture in the making and any finished one: they were made for
  // a screen that is gone (another size, or a return from a suspension).
  void Discard();

 private:
  void Run();
  // Makes the picture of a page into `picture`; false, and empty, when it
  // would change nothing. Only one thread makes pictures.
  bool MakePicture(const std::uint8_t* page, const std::uint8_t* palette,
                   const TerminalPicture& place, bool forget, std::string& picture);

  TerminalMode mode_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool job_waiting_ = false;  // a page handed over, not yet taken up
  bool making_ = false;
  bool finished_ = false;  // `picture_` holds a picture not yet taken
  bool forget_ = false;    // the screen was cleared since the last picture
  unsigned generation_ = 0;
  unsigned job_generation_ = 0;

  // Written by Offer while the worker is free, read by the worker while it
  // makes; never both at once.
  std::uint8_t page_[kPageBytes] = {};
  std::uint8_t palette_[kPaletteBytes] = {};
  TerminalPicture place_;
  std::string picture_;

  // Used by the thread that makes pictures.
  std::unique_ptr<TerminalPictureMaker> maker_;
  TerminalPicture maker_place_;

  std::thread thread_;  // none for symbols
};

}  // namespace platform::screens
