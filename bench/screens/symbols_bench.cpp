// Pictures of the spinning torus in symbols for a 200 x 60 terminal (160 x
// 60 cells of the picture): the screens' half-block encoder, which sends the
// cells that changed, against libchafa drawing the whole picture, by colour
// mode, symbol set and chafa's work factor. Time per picture and bytes the
// terminal has to take.
#include <benchmark/benchmark.h>
#include <chafa.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/kit.h"
#include "platform/screens/block_picture.h"
#include "torus_pages.h"

namespace {

namespace screens = platform::screens;

using screens_bench::kPages;
using screens_bench::TorusPages;
// A 320 x 240 page over 160 x 60 cells gives each cell 2 x 4 page pixels, so each half of a half
// block stands for 2 x 2 of them.
constexpr int kColumns = 160, kRows = 60;

// Colour modes by number: true colour, 256, 16.
screens::TerminalColours ColoursOf(std::int64_t n) {
  // Any number other than 0 and 1 falls through to 16 colours.
  return n == 0   ? screens::TerminalColours::kTrueColour
         : n == 1 ? screens::TerminalColours::k256
                  : screens::TerminalColours::k16;
}

void BM_OwnHalfBlocks(benchmark::State& state) {
  const std::vector<std::uint8_t>& pages = TorusPages();
  if (pages.empty()) {
    state.SkipWithError("cannot read the torus");
    return;
  }
  screens::TerminalPicture place;
  // The picture is 160 columns wide in a terminal of 200, so (200 - 160) / 2 = 20 columns stay
  // free on its left.
  place.cells = {20, 0, kColumns, kRows};
  // One encoder serves the whole run, since what it sends depends on the picture before; a new one
  // for each page would have nothing to compare with.
  screens::BlockPictureEncoder encoder(ColoursOf(state.range(0)), place);
  std::string out;
  std::size_t bytes = 0;
  int page = 0;
  for (auto _ : state) {
    // Emptied for each picture, so that the size added below is that of this picture alone.
    out.clear();
    encoder.Encode(&pages[std::size_t(page) * kPageBytes], x_palette(), out);
    page = (page + 1) % kPages;
    bytes += out.size();
  }
  state.counters["bytes_per_picture"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

// chafa as the screens once used it: block symbols (or half blocks only),
// the given work factor in hundredths, ordered dithering in the indexed
// modes.
void BM_Chafa(benchmark::State& state) {
  const std::vector<std::uint8_t>& pages = TorusPages();
  if (pages.empty()) {
    state.SkipWithError("cannot read the torus");
    return;
  }
  const screens::TerminalColours colours = ColoursOf(state.range(0));
  const bool half_blocks = state.range(1) != 0;
  const float work = static_cast<float>(state.range(2)) / 100.0f;
  // The benchmark's processor time is by default that of the main thread only, so work given to
  // chafa's own threads would be missing from it.
  chafa_set_n_threads(1);
  // A fixed environment keeps the escape sequences independent of the terminal the benchmark is
  // started from. It stays the same for the indexed modes too, as the canvas mode picks the
  // colours.
  gchar* envp[] = {const_cast<gchar*>("TERM=xterm-256color"),
                   const_cast<gchar*>("COLORTERM=truecolor"), nullptr};
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp);
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(
      symbols,
      static_cast<ChafaSymbolTags>((half_blocks ? CHAFA_SYMBOL_TAG_HALF : CHAFA_SYMBOL_TAG_BLOCK) |
                                   CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID));
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, kColumns, kRows);
  // The 240-colour mode leaves out the 16 lowest entries of the 256, which terminals let their
  // users redefine.
  chafa_canvas_config_set_canvas_mode(
      config, colours == screens::TerminalColours::kTrueColour ? CHAFA_CANVAS_MODE_TRUECOLOR
              : colours == screens::TerminalColours::k256      ? CHAFA_CANVAS_MODE_INDEXED_240
                                                               : CHAFA_CANVAS_MODE_INDEXED_16);
  chafa_canvas_config_set_symbol_map(config, symbols);
  chafa_canvas_config_set_work_factor(config, work);
  chafa_canvas_config_set_dither_mode(config, colours == screens::TerminalColours::kTrueColour
                                                  ? CHAFA_DITHER_MODE_NONE
                                                  : CHAFA_DITHER_MODE_ORDERED);
  // The canvas takes its own copy of the configuration, so every setting has to be made before
  // this call.
  ChafaCanvas* canvas = chafa_canvas_new(config);
  std::uint8_t rgb_palette[768];
  for (int i = 0; i < 768; ++i) rgb_palette[i] = screens::ExpandComponent(x_palette()[i]);
  std::vector<std::uint8_t> rgb(std::size_t{kPageBytes} * 3);
  std::size_t bytes = 0;
  int page = 0;
  for (auto _ : state) {
    const std::uint8_t* indices = &pages[std::size_t(page) * kPageBytes];
    // chafa is given RGB here, so looking up the colours is timed as part of the picture. Pixel 10
    // with index 5 copies palette bytes 15 to 17 to bytes 30 to 32.
    for (int i = 0; i < kPageBytes; ++i)
      std::memcpy(&rgb[3 * std::size_t(i)], rgb_palette + 3 * indices[i], 3);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.data(), 320, 240, 320 * 3);
    // The caller owns the string printed, so its length is read first and then it is freed with
    // its buffer in every iteration.
    GString* printed = chafa_canvas_print(canvas, info);
    bytes += printed->len;
    g_string_free(printed, TRUE);
    page = (page + 1) % kPages;
  }
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  chafa_symbol_map_unref(symbols);
  chafa_term_info_unref(info);
  state.counters["bytes_per_picture"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_OwnHalfBlocks)->ArgName("colours")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
// In {1, 0, 20}, for example, chafa draws in 256 colours with block symbols at a work factor of
// 0.20.
BENCHMARK(BM_Chafa)
    ->ArgNames({"colours", "half_blocks", "work"})
    ->Args({0, 0, 20})
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 0, 20})
    ->Args({1, 1, 0})
    ->Args({2, 1, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
