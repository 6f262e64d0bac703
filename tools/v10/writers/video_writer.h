#pragma once
// Videos and animated PNG of pages, at the demo's 59.94 frames a second,
// through FFmpeg's libraries (libavformat, libavcodec, libswscale).
//
// Every frame lasts 1001/60000 s. MP4 and APNG store exactly that; Matroska
// and WebM keep times in milliseconds, so there each frame's time is the
// nearest millisecond and the track's default duration gives the rate.
//
//   kApng  opaque RGBA PNG frames, looping forever: every pixel exact.
//   kMkv   FFV1 in RGB, every frame a key frame: every pixel exact; for
//          archives.
//   kWebm  VP9 lossless in RGB (planar G, B, R): every pixel exact.
//   kMp4   H.264 (High profile, 4:2:0, limited range, BT.709) for sharing:
//          near but not exact (see kMp4ErrorNote).
//
// The bytes go to a sink. When the sink writes a regular file, `seek_fd`
// names it and the muxer may go back in it (an MP4's index at the end,
// Matroska's sizes and cues); with -1 the output is a stream that is never
// sought: MP4 is then fragmented, one fragment a key frame.
//
// Matroska frames are encoded on worker threads, one a core (or
// LUMITRAX_VIDEO_THREADS of them), each frame alone, and written in order:
// the bytes are the same whatever the number.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "plumbing/byte_sink.h"

namespace v10 {

enum class VideoFormat { kMp4, kWebm, kMkv, kApng };

// The frame rate, 60000/1001.
inline constexpr int kVideoRateNum = 60000;
inline constexpr int kVideoRateDen = 1001;

// How far an MP4's decoded colours stray from the page, as measured.
extern const char* const kMp4ErrorNote;

class VideoWriter {
 public:
  // Pages of width x height indices into `palette` (768 bytes of 0..63),
  // written `scale` times larger, pixel for pixel.
  VideoWriter(VideoFormat format, int width, int height, const std::uint8_t* palette, int scale,
              ByteSink sink, int seek_fd);
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Sets up the encoder and writes the header; false, with error(), when
  // the libraries refuse.
  bool Open();
  // The next page, 1001/60000 s after the one before.
  bool Add(const std::uint8_t* page);
  // Drains the encoder and writes the trailer.
  bool Finish();
  const std::string& error() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace v10
