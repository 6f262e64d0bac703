// The video writer's calls into FFmpeg, each forwarded to the library
// loaded on the first call. The forwarding functions carry the libraries'
// own names, so that the writer calls them as it would the libraries, and
// are hidden: never exported, nothing loaded later can bind to them.
#include "writers/video_library.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdarg>
#include <optional>
#include <type_traits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/macros.h>
#include <libswscale/swscale.h>
}

namespace v10 {

namespace {

// A handle stays null when its library was not loaded. The handles are never closed, so function
// addresses found through them stay valid until the process ends.
struct Libraries {
  void* format = nullptr;  // with libavcodec and libavutil, which it needs
  void* scale = nullptr;
  std::string error;
};

// The versions the writer was built against.
const Libraries& Loaded() {
  // A local static is initialised once, even when several threads arrive together. A failed load
  // is kept too and not tried again.
  static const Libraries libraries = [] {
    Libraries l;
    // The major version is part of the file name because struct layouts, which the writer accesses
    // directly, may change between majors. RTLD_NOW makes an unresolved symbol fail here instead
    // of in the middle of a recording, and RTLD_LOCAL keeps the libraries' symbols out of the
    // global scope.
    l.format =
        dlopen("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    // Skipped after a first failure, so that dlerror() below still describes that one.
    if (l.format != nullptr)
      l.scale =
          dlopen("libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    if (l.format == nullptr || l.scale == nullptr) {
      // The fallback text matters, since an empty error means success to LoadVideoLibraries.
      const char* why = dlerror();
      l.error = why != nullptr ? why : "the video libraries cannot be loaded";
    }
    return l;
  }();
  return libraries;
}

// Looks in libavformat first, then in libswscale. dlsym also searches the libraries a handle
// depends on, which is how the av_ and avcodec_ functions are found through libavformat. Null
// handles are skipped: if only libswscale is missing, the other functions are still found.
void* Find(const char* name) {
  const Libraries& l = Loaded();
  for (void* library : {l.format, l.scale})
    if (library != nullptr)
      if (void* found = dlsym(library, name); found != nullptr) return found;
  return nullptr;
}

// What a call answers when the libraries are not there.
constexpr int kNotLoaded = AVERROR(ENOSYS);

// Calls the library's function of the same name and type as `kForwarder`;
// nothing (no value) when it is not there.
template <auto kForwarder, typename... Args>
auto Forward(const char* name, Args... args) {
  using Function = decltype(kForwarder);
  // Each forwarder's address makes an instantiation of its own, so every function has its own
  // static and is looked up once, at its first call. A null result is remembered as well.
  static const auto real = reinterpret_cast<Function>(Find(name));
  using Result = decltype(real(args...));
  // A void result cannot be held in an optional, so such a call is simply skipped when the
  // function is missing.
  if constexpr (std::is_void_v<Result>) {
    if (real != nullptr) real(args...);
  } else {
    // An empty optional lets each forwarder choose its own failure value with value_or: null for
    // pointers, kNotLoaded for status codes.
    return real != nullptr ? std::optional<Result>(real(args...)) : std::nullopt;
  }
}

}  // namespace

// Later calls do not load again but report the same outcome; `error` is overwritten each time and
// emptied on success.
bool LoadVideoLibraries(std::string& error) {
  error = Loaded().error;
  return error.empty();
}

}  // namespace v10

using v10::Forward;
using v10::kNotLoaded;

#pragma GCC visibility push(hidden)
extern "C" {

// Does nothing when the library is missing, like the other void forwarders. The writer's
// destructors rely on this: they call the freeing functions even after a failed load, when their
// pointers are still null.
void av_dict_free(AVDictionary** m) {
  Forward<&av_dict_free>("av_dict_free", m);
}
// kNotLoaded is negative like FFmpeg's own errors, so a caller's `code < 0` test catches it.
int av_dict_set(AVDictionary** pm, const char* key, const char* value, int flags) {
  return Forward<&av_dict_set>("av_dict_set", pm, key, value, flags).value_or(kNotLoaded);
}
AVFrame* av_frame_alloc() {
  return Forward<&av_frame_alloc>("av_frame_alloc").value_or(nullptr);
}
void av_frame_free(AVFrame** frame) {
  Forward<&av_frame_free>("av_frame_free", frame);
}
int av_frame_get_buffer(AVFrame* frame, int align) {
  return Forward<&av_frame_get_buffer>("av_frame_get_buffer", frame, align).value_or(kNotLoaded);
}
int av_frame_make_writable(AVFrame* frame) {
  return Forward<&av_frame_make_writable>("av_frame_make_writable", frame).value_or(kNotLoaded);
}
void av_frame_unref(AVFrame* frame) {
  Forward<&av_frame_unref>("av_frame_unref", frame);
}
void av_free(void* ptr) {
  Forward<&av_free>("av_free", ptr);
}
// Takes the address of a pointer, although declared void*, and sets that pointer to null after
// freeing.
void av_freep(void* ptr) {
  Forward<&av_freep>("av_freep", ptr);
}
// The library keeps the callback and may run it on its own threads, so it must remain callable
// after this returns.
void av_log_set_callback(void (*callback)(void*, int, const char*, va_list)) {
  Forward<&av_log_set_callback>("av_log_set_callback", callback);
}
void* av_malloc(size_t size) {
  return Forward<&av_malloc>("av_malloc", size).value_or(nullptr);
}
AVPacket* av_packet_alloc() {
  return Forward<&av_packet_alloc>("av_packet_alloc").value_or(nullptr);
}
void av_packet_free(AVPacket** pkt) {
  Forward<&av_packet_free>("av_packet_free", pkt);
}
void av_packet_rescale_ts(AVPacket* pkt, AVRational tb_src, AVRational tb_dst) {
  Forward<&av_packet_rescale_ts>("av_packet_rescale_ts", pkt, tb_src, tb_dst);
}
void av_packet_unref(AVPacket* pkt) {
  Forward<&av_packet_unref>("av_packet_unref", pkt);
}
int av_strerror(int errnum, char* errbuf, size_t errbuf_size) {
  return Forward<&av_strerror>("av_strerror", errnum, errbuf, errbuf_size).value_or(kNotLoaded);
}
// Leaves the packet's data with the caller, which is why the writer unreferences the packet after
// each call.
int av_write_frame(AVFormatContext* s, AVPacket* pkt) {
  return Forward<&av_write_frame>("av_write_frame", s, pkt).value_or(kNotLoaded);
}
int av_write_trailer(AVFormatContext* s) {
  return Forward<&av_write_trailer>("av_write_trailer", s).value_or(kNotLoaded);
}
AVCodecContext* avcodec_alloc_context3(const AVCodec* codec) {
  return Forward<&avcodec_alloc_context3>("avcodec_alloc_context3", codec).value_or(nullptr);
}
const AVCodec* avcodec_find_encoder_by_name(const char* name) {
  return Forward<&avcodec_find_encoder_by_name>("avcodec_find_encoder_by_name", name)
      .value_or(nullptr);
}
void avcodec_free_context(AVCodecContext** avctx) {
  Forward<&avcodec_free_context>("avcodec_free_context", avctx);
}
int avcodec_open2(AVCodecContext* avctx, const AVCodec* codec, AVDictionary** options) {
  return Forward<&avcodec_open2>("avcodec_open2", avctx, codec, options).value_or(kNotLoaded);
}
int avcodec_parameters_from_context(AVCodecParameters* par, const AVCodecContext* codec) {
  return Forward<&avcodec_parameters_from_context>("avcodec_parameters_from_context", par, codec)
      .value_or(kNotLoaded);
}
// AVERROR(EAGAIN) and AVERROR_EOF pass through unchanged, and the writer's loop takes them as "no
// more packets for now". kNotLoaded differs from both, so a missing function ends that loop as a
// failure.
int avcodec_receive_packet(AVCodecContext* avctx, AVPacket* avpkt) {
  return Forward<&avcodec_receive_packet>("avcodec_receive_packet", avctx, avpkt)
      .value_or(kNotLoaded);
}
// A null frame is passed on as it is: it tells the encoder to hand out the packets it still holds.
int avcodec_send_frame(AVCodecContext* avctx, const AVFrame* frame) {
  return Forward<&avcodec_send_frame>("avcodec_send_frame", avctx, frame).value_or(kNotLoaded);
}
int avformat_alloc_output_context2(AVFormatContext** ctx, const AVOutputFormat* oformat,
                                   const char* format_name, const char* filename) {
  return Forward<&avformat_alloc_output_context2>("avformat_alloc_output_context2", ctx, oformat,
                                                  format_name, filename)
      .value_or(kNotLoaded);
}
void avformat_free_context(AVFormatContext* s) {
  Forward<&avformat_free_context>("avformat_free_context", s);
}
AVStream* avformat_new_stream(AVFormatContext* s, const AVCodec* c) {
  return Forward<&avformat_new_stream>("avformat_new_stream", s, c).value_or(nullptr);
}
int avformat_write_header(AVFormatContext* s, AVDictionary** options) {
  return Forward<&avformat_write_header>("avformat_write_header", s, options).value_or(kNotLoaded);
}
// On a null result the buffer still belongs to the caller, and the writer frees it. `seek` may be
// null, for output that cannot seek.
AVIOContext* avio_alloc_context(unsigned char* buffer, int buffer_size, int write_flag,
                                void* opaque, int (*read_packet)(void*, uint8_t*, int),
                                int (*write_packet)(void*, uint8_t*, int),
                                int64_t (*seek)(void*, int64_t, int)) {
  return Forward<&avio_alloc_context>("avio_alloc_context", buffer, buffer_size, write_flag, opaque,
                                      read_packet, write_packet, seek)
      .value_or(nullptr);
}
// Frees the context but not its buffer, so the writer frees avio->buffer first.
void avio_context_free(AVIOContext** s) {
  Forward<&avio_context_free>("avio_context_free", s);
}
void avio_flush(AVIOContext* s) {
  Forward<&avio_flush>("avio_flush", s);
}
// The sws_ functions are not among libavformat's symbols in the usual build, so Find reaches them
// through the second handle.
void sws_freeContext(SwsContext* swsContext) {
  Forward<&sws_freeContext>("sws_freeContext", swsContext);
}
// The table belongs to the library and must not be freed.
const int* sws_getCoefficients(int colorspace) {
  return Forward<&sws_getCoefficients>("sws_getCoefficients", colorspace).value_or(nullptr);
}
SwsContext* sws_getContext(int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH,
                           AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter,
                           SwsFilter* dstFilter, const double* param) {
  return Forward<&sws_getContext>("sws_getContext", srcW, srcH, srcFormat, dstW, dstH, dstFormat,
                                  flags, srcFilter, dstFilter, param)
      .value_or(nullptr);
}
// Returns the height of the output slice on success, so a missing function shows as a negative
// number.
int sws_scale(SwsContext* c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY,
              int srcSliceH, uint8_t* const dst[], const int dstStride[]) {
  return Forward<&sws_scale>("sws_scale", c, srcSlice, srcStride, srcSliceY, srcSliceH, dst,
                             dstStride)
      .value_or(kNotLoaded);
}
int sws_setColorspaceDetails(SwsContext* c, const int inv_table[4], int srcRange,
                             const int table[4], int dstRange, int brightness, int contrast,
                             int saturation) {
  return Forward<&sws_setColorspaceDetails>("sws_setColorspaceDetails", c, inv_table, srcRange,
                                            table, dstRange, brightness, contrast, saturation)
      .value_or(kNotLoaded);
}

}  // extern "C"
#pragma GCC visibility pop
