// Encoding one whole spin (360 frames) of the torus at scale 2 to each
// video format, as v10 render writes a file: the pages are drawn before
// the clock starts, so only conversion, encoding and muxing are timed.
// The CPU time is that of every thread, the encoders' own included.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "display/kit.h"
#include "frame/frame.h"
#include "object/object.h"
#include "object/v10_reader.h"
#include "plumbing/file_io.h"
#include "writers/video_writer.h"

namespace {

constexpr int kFrames = 360, kScale = 2;

// The 360 pages of a spin, and the palette they index.
struct Spin {
  std::vector<std::uint8_t> pages;
  std::vector<std::uint8_t> palette;
};

const Spin& TorusSpin() {
  static const Spin spin = [] {
    Spin s;
    std::ifstream in(std::string(LUMITRAX_OBJECTS_DIR) + "/torus.v10", std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    Object = {};
    if (!ReadV10(file, Object).ok) return s;
    StartHeadlessScene();
    for (int frame = 0; frame < kFrames; ++frame) {
      DrawNextFrame();
      x_page_flip(0, 0);
      const std::uint8_t* page = x_page_pixels(VisiblePageOffs);
      s.pages.insert(s.pages.end(), page, page + kPageBytes);
    }
    s.palette.assign(x_palette(), x_palette() + kPaletteBytes);
    return s;
  }();
  return spin;
}

void BM_Spin(benchmark::State& state, v10::VideoFormat format) {
  const Spin& spin = TorusSpin();
  if (spin.pages.empty()) {
    state.SkipWithError("torus.v10 does not load");
    return;
  }
  std::FILE* file = std::tmpfile();
  const int fd = fileno(file);
  off_t size = 0;
  for (auto _ : state) {
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) state.SkipWithError("tmpfile");
    v10::VideoWriter writer(format, kPageWidth, kPageHeight, spin.palette.data(), kScale,
                            v10::DescriptorSink(fd), fd);
    bool ok = writer.Open();
    for (int k = 0; ok && k < kFrames; ++k)
      ok = writer.Add(&spin.pages[std::size_t(k) * kPageBytes]);
    ok = ok && writer.Finish();
    if (!ok) state.SkipWithError(writer.error().c_str());
    size = lseek(fd, 0, SEEK_END);
  }
  std::fclose(file);
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK_CAPTURE(BM_Spin, Mp4, v10::VideoFormat::kMp4)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Spin, Webm, v10::VideoFormat::kWebm)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Spin, Mkv, v10::VideoFormat::kMkv)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Spin, Apng, v10::VideoFormat::kApng)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
