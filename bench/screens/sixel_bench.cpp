// A page of the spinning torus as sixels in its own 256 colours, enlarged by
// 1 to 4: the screens' own encoder against libsixel's encoder of indexed
// pixels with a given palette (SIXEL_PIXELFORMAT_PAL8), which needs the
// page enlarged first. Time per picture and bytes the terminal has to take.
#include <benchmark/benchmark.h>
#include <sixel/sixel.h>

#include <string>
#include <vector>

#include "display/kit.h"
#include "platform/screens/sixel_picture.h"
#include "torus_pages.h"

namespace {

using screens_bench::kPages;
using screens_bench::TorusPages;

void BM_OwnSixels(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const std::vector<std::uint8_t>& pages = TorusPages();
  if (pages.empty()) {
    state.SkipWithError("cannot read the torus");
    return;
  }
  platform::screens::SixelEncoder encoder;
  std::string out;
  std::size_t bytes = 0;
  int page = 0;
  for (auto _ : state) {
    out.clear();
    encoder.Encode(&pages[std::size_t(page) * kPageBytes], x_palette(), scale, out);
    page = (page + 1) % kPages;
    bytes += out.size();
  }
  state.counters["bytes_per_picture"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

int CountBytes(char* /*data*/, int size, void* priv) {
  *static_cast<std::size_t*>(priv) += static_cast<std::size_t>(size);
  return size;
}

void BM_Libsixel(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const std::vector<std::uint8_t>& pages = TorusPages();
  if (pages.empty()) {
    state.SkipWithError("cannot read the torus");
    return;
  }
  std::size_t bytes = 0;
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  if (SIXEL_FAILED(sixel_output_new(&output, CountBytes, &bytes, nullptr)) ||
      SIXEL_FAILED(sixel_dither_new(&dither, 256, nullptr))) {
    state.SkipWithError("libsixel failed");
    return;
  }
  // libsixel's palette is 8-bit RGB.
  unsigned char palette[768];
  for (int i = 0; i < 768; ++i)
    palette[i] = static_cast<unsigned char>(x_palette()[i] << 2 | x_palette()[i] >> 4);
  sixel_dither_set_palette(dither, palette);
  sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
  const int width = 320 * scale, height = 240 * scale;
  std::vector<unsigned char> enlarged(std::size_t(width) * std::size_t(height));
  int page = 0;
  for (auto _ : state) {
    // The enlargement is part of what the picture costs this way.
    const std::uint8_t* source = &pages[std::size_t(page) * kPageBytes];
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        enlarged[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
            source[(y / scale) * 320 + x / scale];
    sixel_encode(enlarged.data(), width, height, 8, dither, output);
    page = (page + 1) % kPages;
  }
  sixel_dither_unref(dither);
  sixel_output_unref(output);
  state.counters["bytes_per_picture"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_OwnSixels)->ArgName("scale")->DenseRange(1, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libsixel)->ArgName("scale")->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
