#include "writers/video_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <system_error>
#include <vector>

#include "plumbing/worker_pool.h"
#include "writers/palette_rgb.h"
#include "writers/video_library.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace v10 {

const char* const kMp4ErrorNote =
    "MP4 colours are near, not exact: H.264 keeps colour at half the\n"
    "  resolution, so at an even --scale (2, the default, and up) each 2x2\n"
    "  colour block lies inside one page pixel, and when the player takes each\n"
    "  block's colour as it is, every decoded component is within 6 levels of\n"
    "  255 of the page and 99.9 % are within 2. Players that blend colour\n"
    "  between blocks change the pixels along colour edges much more. For exact\n"
    "  pixels use .mkv, .webm or .apng.\n";

namespace {

// What the libraries last logged as an error, for the message that reports
// it; they log from their own threads too.
std::mutex log_mutex;
std::string last_log_line;

void KeepErrorLines(void*, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_ERROR) return;
  char line[512];
  std::vsnprintf(line, sizeof line, format, arguments);
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (text.empty()) return;
  const std::lock_guard<std::mutex> lock(log_mutex);
  last_log_line = text;
}

std::string TakeLogLine() {
  const std::lock_guard<std::mutex> lock(log_mutex);
  std::string line;
  line.swap(last_log_line);
  return line;
}

std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE];
  av_strerror(code, text, sizeof text);
  return text;
}

// Which of the libraries' muxers and encoders a format takes, and in which
// pixel layout the encoder gets its pictures.
struct Recipe {
  const char* muxer;
  const char* encoder;
  AVPixelFormat pixels;
};

Recipe RecipeFor(VideoFormat format) {
  switch (format) {
    case VideoFormat::kMp4:
      return {"mp4", "libx264", AV_PIX_FMT_YUV420P};
    case VideoFormat::kWebm:
      return {"webm", "libvpx-vp9", AV_PIX_FMT_GBRP};
    case VideoFormat::kMkv:
      return {"matroska", "ffv1", AV_PIX_FMT_BGR0};
    case VideoFormat::kApng:
      // Opaque RGBA: a rectangle disposed to the background is transparent
      // black, and without alpha (palette or RGB) the encoder takes it for
      // opaque black, which browsers then show through.
      return {"apng", "apng", AV_PIX_FMT_RGBA};
  }
  return {"", "", AV_PIX_FMT_NONE};
}

// The page's colours are sRGB: the primaries and transfer of BT.709 and
// sRGB, in the stream's own matrix and range.
void MarkSrgb(AVCodecContext* c, AVColorSpace matrix, AVColorRange range) {
  c->colorspace = matrix;
  c->color_range = range;
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_IEC61966_2_1;
}

// The AVIOContext's ends: bytes into the sink, seeks in the file behind it.
struct Io {
  ByteSink sink;
  int seek_fd = -1;
  int sink_errno = 0;

  static int Write(void* opaque, std::uint8_t* bytes, int size) {
    auto* io = static_cast<Io*>(opaque);
    errno = 0;
    if (size < 0 ||
        !io->sink(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(size)))) {
      io->sink_errno = errno != 0 ? errno : EIO;
      return AVERROR(io->sink_errno);
    }
    return size;
  }

  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
    auto* io = static_cast<Io*>(opaque);
    if ((whence & AVSEEK_SIZE) != 0) {
      struct stat st;
      return fstat(io->seek_fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : AVERROR(errno);
    }
    const off_t at = lseek(io->seek_fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
  }
};

// How many Matroska frames are encoded side by side: one a processor this
// process may use, at most 8, or LUMITRAX_VIDEO_THREADS (1 to 16). The file is the same whatever
// the count.
int FrameThreads() {
  if (const char* text = std::getenv("LUMITRAX_VIDEO_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && n >= 1 && n <= 16) return static_cast<int>(n);
  }
  return std::min(MostWorkers(), 8);
}

// One of the workers that encode frames side by side: frame k goes to
// worker k mod count, with its own encoder, and comes back in turn.
struct FrameWorker {
  AVCodecContext* encoder = nullptr;  // an FFV1 encoder of its own
  AVFrame* picture = nullptr;
  AVPacket* packet = nullptr;
  std::vector<std::uint8_t> page;
  std::int64_t index = 0;
  std::string what;  // why the frame failed
  int code = 0;
  std::future<bool> done;

  ~FrameWorker() {
    if (done.valid()) done.wait();
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&encoder);
  }

  bool Failed(const char* reason, int error) {
    what = reason;
    code = error;
    return false;
  }
};

}  // namespace

struct VideoWriter::State {
  VideoFormat format;
  Recipe recipe;
  int page_width, page_height, scale, width, height;
  std::array<Rgb8, 256> rgb;
  std::array<std::array<std::uint8_t, 4>, 256> bgr0;  // each colour as a BGR0 pixel's bytes
  Io io;
  std::string error;
  bool failed = false;
  std::int64_t next_pts = 0;

  AVFormatContext* muxer = nullptr;
  AVIOContext* avio = nullptr;
  AVCodecContext* encoder = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* rgb_frame = nullptr;  // MP4: the scaled RGB picture before conversion
  AVPacket* packet = nullptr;
  SwsContext* converter = nullptr;
  std::vector<std::unique_ptr<FrameWorker>> workers;  // Matroska

  ~State() {
    workers.clear();  // each waits for its frame first
    sws_freeContext(converter);
    av_packet_free(&packet);
    av_frame_free(&rgb_frame);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    if (muxer != nullptr) avformat_free_context(muxer);
    if (avio != nullptr) av_freep(&avio->buffer);
    avio_context_free(&avio);
  }

  bool Fail(const std::string& what, int code) {
    if (failed) return false;
    failed = true;
    if (io.sink_errno != 0) {
      error = std::strerror(io.sink_errno);
      return false;
    }
    error = what;
    if (code < 0) error += ": " + AvErrorText(code);
    const std::string logged = TakeLogLine();
    if (!logged.empty()) error += " (" + logged + ")";
    return false;
  }

  bool InTurns() const { return format == VideoFormat::kMkv; }
  std::size_t PageBytes() const { return static_cast<std::size_t>(page_width) * page_height; }

  // The encoder's settings for each format.
  void Configure(AVCodecContext* c, AVDictionary** options) {
    c->width = width;
    c->height = height;
    c->pix_fmt = recipe.pixels;
    c->time_base = {kVideoRateDen, kVideoRateNum};
    c->framerate = {kVideoRateNum, kVideoRateDen};
    c->sample_aspect_ratio = {1, 1};
    c->thread_count = 0;  // as many as the processor has, but for FFV1
    switch (format) {
      case VideoFormat::kMp4:
        // High profile, which every browser and phone plays; a quantiser of
        // 1 stays near lossless (0 would need the 4:4:4 Predictive profile).
        av_dict_set(options, "preset", "veryfast", 0);
        av_dict_set(options, "profile", "high", 0);
        av_dict_set(options, "qp", "1", 0);
        c->gop_size = 120;
        // A fragmented stream has no edit list to hide the reordering delay
        // of B-frames: its first frame would start two frames late.
        if (io.seek_fd < 0) c->max_b_frames = 0;
        MarkSrgb(c, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG);
        c->chroma_sample_location = AVCHROMA_LOC_LEFT;
        break;
      case VideoFormat::kWebm:
        av_dict_set(options, "lossless", "1", 0);
        av_dict_set(options, "deadline", "realtime", 0);
        av_dict_set(options, "cpu-used", "8", 0);
        av_dict_set(options, "row-mt", "1", 0);
        av_dict_set(options, "tile-columns", "2", 0);
        c->gop_size = 120;
        MarkSrgb(c, AVCOL_SPC_RGB, AVCOL_RANGE_JPEG);
        break;
      case VideoFormat::kMkv:
        // Every frame a key frame, so that each worker's encoder makes its
        // frames alone; each encoder has one thread.
        av_dict_set(options, "level", "3", 0);
        av_dict_set(options, "slices", "4", 0);
        av_dict_set(options, "slicecrc", "1", 0);
        c->thread_count = 1;
        c->gop_size = 1;
        MarkSrgb(c, AVCOL_SPC_RGB, AVCOL_RANGE_JPEG);
        break;
      case VideoFormat::kApng:
        // zlib's default level, rows unfiltered: these are images for the
        // web. Level 5 is a fifth faster at scale 2 but a quarter larger,
        // 7 and up gain a few percent for much more time, and row filters
        // make these flat-coloured frames larger. About a third of the time
        // is the encoder's own search for the smallest way to store each
        // frame over the one before.
        c->compression_level = 6;
        av_dict_set(options, "pred", "none", 0);
        break;
    }
    if ((muxer->oformat->flags & AVFMT_GLOBALHEADER) != 0) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }

  // An encoder of the format, set up and started.
  bool StartEncoder(AVCodecContext** c) {
    const AVCodec* codec = avcodec_find_encoder_by_name(recipe.encoder);
    if (codec == nullptr) return Fail(std::string("no ") + recipe.encoder + " encoder", 0);
    *c = avcodec_alloc_context3(codec);
    if (*c == nullptr) return Fail("out of memory", AVERROR(ENOMEM));
    AVDictionary* options = nullptr;
    Configure(*c, &options);
    const int code = avcodec_open2(*c, codec, &options);
    av_dict_free(&options);
    if (code < 0) return Fail(std::string("cannot start the ") + recipe.encoder + " encoder", code);
    return true;
  }

  // The workers and their encoders; the stream as their frames make it.
  bool StartWorkers() {
    const int count = FrameThreads();
    for (int k = 0; k < count; ++k) {
      auto w = std::make_unique<FrameWorker>();
      w->picture = av_frame_alloc();
      w->packet = av_packet_alloc();
      if (w->picture == nullptr || w->packet == nullptr)
        return Fail("out of memory", AVERROR(ENOMEM));
      w->picture->format = recipe.pixels;
      w->picture->width = width;
      w->picture->height = height;
      if (!StartEncoder(&w->encoder)) return false;
      const AVCodecContext* first = k == 0 ? w->encoder : workers[0]->encoder;
      if (w->encoder->extradata_size != first->extradata_size ||
          std::memcmp(w->encoder->extradata, first->extradata,
                      static_cast<std::size_t>(first->extradata_size)) != 0)
        return Fail("the FFV1 encoders disagree on the stream header", 0);
      workers.push_back(std::move(w));
    }
    const int code = avcodec_parameters_from_context(stream->codecpar, workers[0]->encoder);
    if (code < 0) return Fail("cannot describe the stream", code);
    stream->time_base = {kVideoRateDen, kVideoRateNum};
    stream->avg_frame_rate = {kVideoRateNum, kVideoRateDen};
    stream->r_frame_rate = stream->avg_frame_rate;
    return true;
  }

  bool Open() {
    if (std::string why; !LoadVideoLibraries(why))
      return Fail("cannot load the video libraries (" + why + ")", 0);
    av_log_set_callback(KeepErrorLines);
    TakeLogLine();
    int code = avformat_alloc_output_context2(&muxer, nullptr, recipe.muxer, nullptr);
    if (code < 0 || muxer == nullptr)
      return Fail(std::string("no ") + recipe.muxer + " writer", code);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    stream = avformat_new_stream(muxer, nullptr);
    if (frame == nullptr || packet == nullptr || stream == nullptr)
      return Fail("out of memory", AVERROR(ENOMEM));
    if (InTurns()) {
      if (!StartWorkers()) return false;
    } else {
      if (!StartEncoder(&encoder)) return false;
      code = avcodec_parameters_from_context(stream->codecpar, encoder);
      if (code < 0) return Fail("cannot describe the stream", code);
      stream->time_base = encoder->time_base;
      stream->avg_frame_rate = encoder->framerate;
      stream->r_frame_rate = encoder->framerate;
    }

    constexpr int kBufferBytes = 1 << 16;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferBytes));
    if (buffer == nullptr) return Fail("out of memory", AVERROR(ENOMEM));
    avio = avio_alloc_context(buffer, kBufferBytes, 1, &io, nullptr, &Io::Write,
                              io.seek_fd >= 0 ? &Io::Seek : nullptr);
    if (avio == nullptr) {
      av_free(buffer);
      return Fail("out of memory", AVERROR(ENOMEM));
    }
    avio->seekable = io.seek_fd >= 0 ? AVIO_SEEKABLE_NORMAL : 0;
    muxer->pb = avio;
    muxer->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;

    AVDictionary* mux_options = nullptr;
    if (format == VideoFormat::kMp4 && io.seek_fd < 0)
      av_dict_set(&mux_options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    if (format == VideoFormat::kApng) av_dict_set(&mux_options, "plays", "0", 0);  // loop forever
    code = avformat_write_header(muxer, &mux_options);
    av_dict_free(&mux_options);
    if (code < 0) return Fail(std::string("cannot start the ") + recipe.muxer + " file", code);

    frame->format = recipe.pixels;
    frame->width = width;
    frame->height = height;
    if (format == VideoFormat::kMp4) {
      rgb_frame = av_frame_alloc();
      if (rgb_frame == nullptr) return Fail("out of memory", AVERROR(ENOMEM));
      rgb_frame->format = AV_PIX_FMT_RGB24;
      rgb_frame->width = width;
      rgb_frame->height = height;
      code = av_frame_get_buffer(rgb_frame, 0);
      if (code < 0) return Fail("out of memory", code);
      // Nearest samples with exact rounding: a colour block is the colour
      // of the page pixel it lies in, never a blend with its neighbours.
      converter =
          sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUV420P,
                         SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
      if (converter == nullptr) return Fail("cannot convert RGB to YUV", 0);
      sws_setColorspaceDetails(converter, sws_getCoefficients(SWS_CS_ITU709), 1,
                               sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    }
    return true;
  }

  // The page, scaled, in the encoder's picture (or the MP4's RGB one): each
  // row of the page is widened once and copied to the rows below it.
  void Fill(const std::uint8_t* page, AVFrame* target) {
    const int planes = target->format == AV_PIX_FMT_GBRP ? 3 : 1;
    for (int y = 0; y < page_height; ++y) {
      const std::uint8_t* source = page + static_cast<std::size_t>(y) * page_width;
      std::uint8_t* out[3];
      for (int p = 0; p < planes; ++p) out[p] = target->data[p] + y * scale * target->linesize[p];
      switch (target->format) {
        case AV_PIX_FMT_RGB24:
          for (int x = 0; x < page_width; ++x) {
            const Rgb8 c = rgb[source[x]];
            for (int k = 0; k < scale; ++k, out[0] += 3)
              out[0][0] = c.red, out[0][1] = c.green, out[0][2] = c.blue;
          }
          break;
        case AV_PIX_FMT_RGBA:
          for (int x = 0; x < page_width; ++x) {
            const Rgb8 c = rgb[source[x]];
            for (int k = 0; k < scale; ++k, out[0] += 4)
              out[0][0] = c.red, out[0][1] = c.green, out[0][2] = c.blue, out[0][3] = 255;
          }
          break;
        case AV_PIX_FMT_BGR0:
          for (int x = 0; x < page_width; ++x)
            for (int k = 0; k < scale; ++k, out[0] += 4) std::memcpy(out[0], &bgr0[source[x]], 4);
          break;
        case AV_PIX_FMT_GBRP:
          for (int x = 0; x < page_width; ++x) {
            const Rgb8 c = rgb[source[x]];
            for (int k = 0; k < scale; ++k)
              *out[0]++ = c.green, *out[1]++ = c.blue, *out[2]++ = c.red;
          }
          break;
        default:
          break;
      }
      for (int p = 0; p < planes; ++p) {
        const int stride = target->linesize[p];
        const std::uint8_t* first = target->data[p] + y * scale * stride;
        for (int k = 1; k < scale; ++k)
          std::memcpy(target->data[p] + (y * scale + k) * stride, first,
                      static_cast<std::size_t>(stride));
      }
    }
  }

  // A packet of frame `index` into the file.
  bool Write(AVPacket* p, std::int64_t index) {
    p->pts = p->dts = index;
    p->duration = 1;  // one frame
    av_packet_rescale_ts(p, {kVideoRateDen, kVideoRateNum}, stream->time_base);
    p->stream_index = stream->index;
    const int code = av_write_frame(muxer, p);
    av_packet_unref(p);
    return code < 0 ? Fail("cannot write a frame", code) : true;
  }

  // On a worker's thread: its frame encoded, from its own copies of the
  // pages and into its own encoder and buffers.
  bool EncodeOn(FrameWorker& w) {
    // The same picture each time, copied only if the encoder still holds it.
    AVFrame* f = w.picture;
    int code = f->buf[0] == nullptr ? av_frame_get_buffer(f, 0) : av_frame_make_writable(f);
    if (code < 0) return w.Failed("out of memory", code);
    Fill(w.page.data(), f);
    f->color_range = w.encoder->color_range;
    f->colorspace = w.encoder->colorspace;
    f->color_primaries = w.encoder->color_primaries;
    f->color_trc = w.encoder->color_trc;
    f->pts = w.index;
    code = avcodec_send_frame(w.encoder, f);
    if (code >= 0) code = avcodec_receive_packet(w.encoder, w.packet);
    return code < 0 ? w.Failed("cannot encode a frame", code) : true;
  }

  // Waits for a worker's frame and writes it.
  bool Collect(FrameWorker& w) {
    if (!w.done.get()) return Fail(w.what, w.code);
    return Write(w.packet, w.index);
  }

  // Gives the page to the next worker in turn, once it has handed back
  // the frame it had.
  bool AddInTurn(const std::uint8_t* page) {
    const std::int64_t index = next_pts++;
    FrameWorker& w = *workers[static_cast<std::size_t>(index) % workers.size()];
    if (w.done.valid() && !Collect(w)) return false;
    w.index = index;
    w.page.assign(page, page + PageBytes());
    auto job = [this, &w] { return EncodeOn(w); };
    try {
      w.done = std::async(std::launch::async, job);
    } catch (const std::system_error&) {
      w.done = std::async(std::launch::deferred, job);  // no thread to spare: done when collected
    }
    return true;
  }

  // Sends a frame (nullptr: the end) and writes every packet that comes out.
  bool Encode(AVFrame* picture) {
    int code = avcodec_send_frame(encoder, picture);
    if (code < 0) return Fail("cannot encode a frame", code);
    for (;;) {
      code = avcodec_receive_packet(encoder, packet);
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
      if (code < 0) return Fail("cannot encode a frame", code);
      packet->duration = 1;  // one frame in the encoder's time base
      av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
      packet->stream_index = stream->index;
      code = av_write_frame(muxer, packet);
      av_packet_unref(packet);
      if (code < 0) return Fail("cannot write a frame", code);
    }
  }

  bool Add(const std::uint8_t* page) {
    if (failed) return false;
    if (InTurns()) return AddInTurn(page);
    // A fresh picture each time: the encoder may still hold the last ones.
    av_frame_unref(frame);
    frame->format = recipe.pixels;
    frame->width = width;
    frame->height = height;
    int code = av_frame_get_buffer(frame, 0);
    if (code < 0) return Fail("out of memory", code);
    if (format == VideoFormat::kMp4) {
      Fill(page, rgb_frame);
      sws_scale(converter, rgb_frame->data, rgb_frame->linesize, 0, height, frame->data,
                frame->linesize);
    } else {
      Fill(page, frame);
    }
    frame->color_range = encoder->color_range;
    frame->colorspace = encoder->colorspace;
    frame->color_primaries = encoder->color_primaries;
    frame->color_trc = encoder->color_trc;
    frame->pts = next_pts++;
    return Encode(frame);
  }

  bool Finish() {
    if (failed) return false;
    if (InTurns()) {
      const auto count = static_cast<std::int64_t>(workers.size());
      for (std::int64_t k = std::max<std::int64_t>(0, next_pts - count); k < next_pts; ++k)
        if (!Collect(*workers[static_cast<std::size_t>(k % count)])) return false;
    } else if (!Encode(nullptr)) {
      return false;
    }
    const int code = av_write_trailer(muxer);
    if (code < 0) return Fail("cannot finish the file", code);
    avio_flush(avio);
    if (avio->error < 0) return Fail("cannot write", avio->error);
    if (io.sink_errno != 0) return Fail("", 0);
    return true;
  }
};

VideoWriter::VideoWriter(VideoFormat format, int width, int height, const std::uint8_t* palette,
                         int scale, ByteSink sink, int seek_fd)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.format = format;
  s.recipe = RecipeFor(format);
  s.page_width = width;
  s.page_height = height;
  s.scale = scale;
  s.width = width * scale;
  s.height = height * scale;
  s.rgb = PaletteRgb8(palette);
  for (std::size_t i = 0; i < s.rgb.size(); ++i)
    s.bgr0[i] = {s.rgb[i].blue, s.rgb[i].green, s.rgb[i].red, 0};
  s.io.sink = std::move(sink);
  s.io.seek_fd = seek_fd;
}

VideoWriter::~VideoWriter() = default;

bool VideoWriter::Open() {
  return state_->Open();
}

bool VideoWriter::Add(const std::uint8_t* page) {
  return state_->Add(page);
}

bool VideoWriter::Finish() {
  return state_->Finish();
}

const std::string& VideoWriter::error() const {
  return state_->error;
}

}  // namespace v10
