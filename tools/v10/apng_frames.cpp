/*
 * Appends PNG chunks to a byte vector, numbers high byte first. BeginChunk writes the length and
 * type and returns where the type starts; EndChunk runs the CRC from there to the end of the
 * vector, so a chunk has to be closed before the next one begins. ApngHeader needs no encoder.
 * Encode reuses one zlib stream and one row buffer from call to call, so an encoder can serve one
 * call at a time.
 */
#include "apng_frames.h"

#include <zlib.h>

#include <cstring>

#include "changed_rect.h"

namespace v10 {

namespace {

void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                         static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

void PutBe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.insert(out.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

// Starts a chunk: its length and type; EndChunk adds the CRC of the type
// and data once the data is in.
std::size_t BeginChunk(std::vector<std::uint8_t>& out, std::uint32_t length, const char* type) {
  PutBe32(out, length);
  const std::size_t start = out.size();
  // Copies exactly four letters, without the string's closing zero.
  out.insert(out.end(), type, type + 4);
  return start;
}

void EndChunk(std::vector<std::uint8_t>& out, std::size_t start) {
  // crc32 with a null buffer gives the starting value. The length field lies before `start`, so
  // the CRC leaves it out, as PNG requires.
  const uLong crc =
      crc32(crc32(0, nullptr, 0), out.data() + start, static_cast<uInt>(out.size() - start));
  PutBe32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> ApngHeader(int width, int height, const std::array<Rgb8, 256>& rgb) {
  std::vector<std::uint8_t> out;
  std::size_t start = BeginChunk(out, 13, "IHDR");
  PutBe32(out, static_cast<std::uint32_t>(width));
  PutBe32(out, static_cast<std::uint32_t>(height));
  // 8 bits an index, palette colour, deflate, adaptive filters, no interlace.
  out.insert(out.end(), {8, 3, 0, 0, 0});
  EndChunk(out, start);
  start = BeginChunk(out, 3 * static_cast<std::uint32_t>(rgb.size()), "PLTE");
  for (const Rgb8& c : rgb) out.insert(out.end(), {c.red, c.green, c.blue});
  EndChunk(out, start);
  return out;
}

struct ApngFrameEncoder::Zlib {
  z_stream stream{};
  // Set once deflateInit succeeds, so the destructor ends only a stream that was begun.
  bool ready = false;
  ~Zlib() {
    if (ready) deflateEnd(&stream);
  }
};

ApngFrameEncoder::ApngFrameEncoder(int page_width, int page_height, int scale, int level)
    : page_width_(page_width),
      page_height_(page_height),
      scale_(scale),
      zlib_(std::make_unique<Zlib>()) {
  // A constructor has no result to return: a failure here shows up as Encode returning false.
  zlib_->ready = deflateInit(&zlib_->stream, level) == Z_OK;
}

// Defined here, where Zlib is complete, because unique_ptr needs the full type to delete it.
ApngFrameEncoder::~ApngFrameEncoder() = default;

bool ApngFrameEncoder::Encode(const std::uint8_t* page, const std::uint8_t* before,
                              std::uint32_t index, std::vector<std::uint8_t>& out) {
  // Sequence numbers stop below 2^31.
  if (!zlib_->ready || index >= (1u << 30)) return false;
  PageRect r{0, 0, page_width_ - 1, page_height_ - 1};
  if (before != nullptr) {
    r = ChangedRect(page, before, page_width_, page_height_);
    if (r.empty()) r = {0, 0, 0, 0};  // one unchanged pixel carries the delay
  }
  // The edges are inclusive: columns 10 to 19 at scale 2 make (19 - 10 + 1) * 2 = 20 pixels.
  const int width = (r.right - r.left + 1) * scale_, height = (r.bottom - r.top + 1) * scale_;

  // Filter "none" on every row: palette indices are no quantities to
  // predict, and the rows a scale repeats are found whole by deflate.
  const std::size_t row_bytes = 1 + static_cast<std::size_t>(width);
  rows_.resize(row_bytes * static_cast<std::size_t>(height));
  std::uint8_t* row = rows_.data();
  for (int y = r.top; y <= r.bottom; ++y) {
    const std::uint8_t* source = page + static_cast<std::size_t>(y) * page_width_;
    std::uint8_t* first = row;
    *row++ = 0;
    for (int x = r.left; x <= r.right; ++x)
      for (int k = 0; k < scale_; ++k) *row++ = source[x];
    // `row` already stands just past the first copy, so this adds scale - 1 more; at scale 1 it
    // adds none.
    for (int k = 1; k < scale_; ++k, row += row_bytes) std::memcpy(row, first, row_bytes);
  }

  out.clear();
  std::size_t start = BeginChunk(out, 26, "fcTL");
  // Frame 0 takes number 0, frame 1 takes 1 here and 2 for its fdAT, frame 2 takes 3 and 4.
  PutBe32(out, index == 0 ? 0 : 2 * index - 1);
  PutBe32(out, static_cast<std::uint32_t>(width));
  PutBe32(out, static_cast<std::uint32_t>(height));
  PutBe32(out, static_cast<std::uint32_t>(r.left * scale_));
  PutBe32(out, static_cast<std::uint32_t>(r.top * scale_));
  PutBe16(out, kApngDelayNum);
  PutBe16(out, kApngDelayDen);
  out.insert(out.end(), {0, 0});  // dispose "none", blend "source"
  EndChunk(out, start);

  // The data's length is known once deflate is done: it goes in after.
  const std::size_t length_at = out.size();
  // An fdAT opens with its four-byte sequence number, which counts towards the chunk's length; an
  // IDAT has none.
  const std::uint32_t prefix = index == 0 ? 0 : 4;
  start = BeginChunk(out, 0, index == 0 ? "IDAT" : "fdAT");
  if (index != 0) PutBe32(out, 2 * index);
  z_stream& z = zlib_->stream;
  // The reset drops the previous frame's history but keeps the level and zlib's memory, so each
  // frame is a complete zlib stream.
  if (deflateReset(&z) != Z_OK) return false;
  // With this much room one Z_FINISH call can complete, so any result but Z_STREAM_END is a
  // failure. `out` then holds an unfinished chunk.
  const uLong bound = deflateBound(&z, static_cast<uLong>(rows_.size()));
  const std::size_t data_at = out.size();
  out.resize(data_at + bound);
  z.next_in = rows_.data();
  z.avail_in = static_cast<uInt>(rows_.size());
  z.next_out = out.data() + data_at;
  z.avail_out = static_cast<uInt>(bound);
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) return false;
  out.resize(data_at + z.total_out);
  const std::uint32_t length = prefix + static_cast<std::uint32_t>(z.total_out);
  for (int b = 0; b < 4; ++b)
    out[length_at + static_cast<std::size_t>(b)] =
        static_cast<std::uint8_t>(length >> (24 - 8 * b));
  EndChunk(out, start);
  return true;
}

}  // namespace v10
