#pragma once
// Recordings decoded again through FFmpeg's libraries, for the tests: every
// frame as the decoder gives it, and as 8-bit red, green and blue, with
// H.264's 4:2:0 colour either taken block by block or blended as players do.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace v10_test {

struct DecodedVideo {
  std::string codec;
  AVRational time_base{0, 1}, avg_frame_rate{0, 1};
  int width = 0, height = 0;
  AVPixelFormat pixels = AV_PIX_FMT_NONE;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
  std::vector<std::int64_t> pts;  // in time_base
  // Each frame's pixels as R, G, B bytes, row by row; for 4:2:0 the colour
  // of the 2x2 block a pixel lies in.
  std::vector<std::vector<std::uint8_t>> rgb;
  // 4:2:0 only: the colour blended between blocks, as players show it.
  std::vector<std::vector<std::uint8_t>> rgb_blended;
};

namespace video_detail {

inline std::uint8_t Clamp8(double v) {
  return static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

// BT.709, limited range: Y 16..235, Cb and Cr 16..240 about 128.
inline void Bt709ToRgb(double y, double cb, double cr, std::uint8_t* out) {
  constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
  const double l = (y - 16) / 219, pb = (cb - 128) / 224, pr = (cr - 128) / 224;
  const double r = l + 2 * (1 - kr) * pr, b = l + 2 * (1 - kb) * pb;
  const double g = (l - kr * r - kb * b) / kg;
  out[0] = Clamp8(255 * r), out[1] = Clamp8(255 * g), out[2] = Clamp8(255 * b);
}

// Chroma of a 4:2:0 plane at pixel (x, y), sited as H.264 sites it: beside
// the even columns, between the rows. `blend` false: the block's own sample.
inline double Chroma(const AVFrame* f, int plane, int x, int y, bool blend) {
  const int cw = (f->width + 1) / 2, ch = (f->height + 1) / 2;
  auto at = [&](int cx, int cy) {
    cx = std::min(std::max(cx, 0), cw - 1), cy = std::min(std::max(cy, 0), ch - 1);
    return static_cast<double>(f->data[plane][cy * f->linesize[plane] + cx]);
  };
  if (!blend) return at(x / 2, y / 2);
  const int cx = x / 2, cy = y / 2, other = (y % 2 == 0) ? cy - 1 : cy + 1;
  auto row = [&](int r) { return x % 2 == 0 ? at(cx, r) : (at(cx, r) + at(cx + 1, r)) / 2; };
  return 0.75 * row(cy) + 0.25 * row(other);
}

inline void AppendRgb(const AVFrame* f, DecodedVideo& v) {
  const auto w = static_cast<std::size_t>(f->width), h = static_cast<std::size_t>(f->height);
  std::vector<std::uint8_t> rgb(w * h * 3), blended;
  const auto format = static_cast<AVPixelFormat>(f->format);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* out = &rgb[(y * w + x) * 3];
      const std::uint8_t* row0 = f->data[0] + y * static_cast<std::size_t>(f->linesize[0]);
      switch (format) {
        case AV_PIX_FMT_RGB24:
          out[0] = row0[3 * x], out[1] = row0[3 * x + 1], out[2] = row0[3 * x + 2];
          break;
        case AV_PIX_FMT_RGBA:
          out[0] = row0[4 * x], out[1] = row0[4 * x + 1], out[2] = row0[4 * x + 2];
          EXPECT_EQ(row0[4 * x + 3], 255) << "a transparent pixel at " << x << ", " << y;
          break;
        case AV_PIX_FMT_BGR0:
          out[0] = row0[4 * x + 2], out[1] = row0[4 * x + 1], out[2] = row0[4 * x];
          break;
        case AV_PIX_FMT_PAL8: {
          const std::uint32_t c = reinterpret_cast<const std::uint32_t*>(f->data[1])[row0[x]];
          out[0] = (c >> 16) & 255, out[1] = (c >> 8) & 255, out[2] = c & 255;
          break;
        }
        case AV_PIX_FMT_GBRP:
          out[0] = f->data[2][y * f->linesize[2] + x];
          out[1] = row0[x];
          out[2] = f->data[1][y * f->linesize[1] + x];
          break;
        case AV_PIX_FMT_YUV420P:
          Bt709ToRgb(row0[x], Chroma(f, 1, int(x), int(y), false),
                     Chroma(f, 2, int(x), int(y), false), out);
          break;
        default:
          ADD_FAILURE() << "unexpected pixel format " << av_get_pix_fmt_name(format);
          return;
      }
    }
  if (format == AV_PIX_FMT_YUV420P) {
    blended.resize(rgb.size());
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x)
        Bt709ToRgb(f->data[0][y * static_cast<std::size_t>(f->linesize[0]) + x],
                   Chroma(f, 1, int(x), int(y), true), Chroma(f, 2, int(x), int(y), true),
                   &blended[(y * w + x) * 3]);
    v.rgb_blended.push_back(std::move(blended));
  }
  v.rgb.push_back(std::move(rgb));
}

}  // namespace video_detail

// Every frame of the file's first video stream, in presentation order.
inline DecodedVideo DecodeVideo(const std::string& path) {
  DecodedVideo v;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return v;
  }
  EXPECT_GE(avformat_find_stream_info(format, nullptr), 0);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) {
    ADD_FAILURE() << "no video in " << path;
    avformat_close_input(&format);
    return v;
  }
  const AVStream* stream = format->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, stream->codecpar);
  EXPECT_GE(avcodec_open2(decoder, codec, nullptr), 0);
  v.codec = codec->name;
  v.time_base = stream->time_base;
  v.avg_frame_rate = stream->avg_frame_rate;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      v.width = frame->width, v.height = frame->height;
      v.pixels = static_cast<AVPixelFormat>(frame->format);
      v.range = frame->color_range, v.matrix = frame->colorspace;
      v.pts.push_back(frame->best_effort_timestamp);
      video_detail::AppendRgb(frame, v);
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index) {
      EXPECT_GE(avcodec_send_packet(decoder, packet), 0);
      drain();
    }
    av_packet_unref(packet);
  }
  avcodec_send_packet(decoder, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return v;
}

}  // namespace v10_test
