/*
 * Writes one page as an 8-bit palette PNG through libpng, handing the bytes to the sink as they
 * are produced. Errors inside libpng jump back to the setjmp in WritePng, while a failing sink is
 * only noted in WriteState and reported at the end.
 */
#include "writers/png_writer.h"

#include <png.h>

#include <vector>

#include "writers/palette_rgb.h"

namespace v10 {

namespace {

struct WriteState {
  const ByteSink* sink;
  bool ok = true;
};

void WriteBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
  // After a failed write the remaining bytes are dropped, and libpng carries on unaware.
  if (state->ok) state->ok = (*state->sink)(std::span<const std::uint8_t>(data, length));
}

// Given to libpng because a null flush function would select its default one, which expects a
// FILE*.
void Flush(png_structp) {}

}  // namespace

bool WritePng(const std::uint8_t* page, int width, int height, const std::uint8_t* palette,
              int scale, const ByteSink& sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  WriteState state{&sink};
  const int out_width = width * scale;
  std::vector<png_byte> row(static_cast<std::size_t>(out_width));
  // `row` and `state` are set up before this point, so a jump back finds them intact and `row` is
  // still freed on return.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &state, WriteBytes, Flush);
  png_set_IHDR(png, info, out_width, height * scale, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colors[256];
  const auto rgb = PaletteRgb8(palette);
  for (std::size_t i = 0; i < rgb.size(); ++i) colors[i] = {rgb[i].red, rgb[i].green, rgb[i].blue};
  png_set_PLTE(png, info, colors, 256);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* source = page + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < out_width; ++x) row[x] = source[x / scale];
    for (int k = 0; k < scale; ++k) png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return state.ok;
}

}  // namespace v10
