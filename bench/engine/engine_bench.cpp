// Time per frame of the engine and of a literal transcription of the
// geometry and the rasteriser drawing the same frames, for the sphere, the
// torus and a seeded worst case (300 vertices, 300 polygons of 20 corners
// overlapping in a disc), each page written to /dev/null with write() as the
// renderer writes it.
//
// Frame/<object>: every iteration is one frame, run twice from the same
// start. The engine steps the spin, runs its geometry, draws the frame,
// flips and writes the page; then what carries from frame to frame (angles,
// erase-box history, hidden page) is put back and the literal side steps the
// spin, runs the literal geometry (its own fixed point, turning, culling and
// qsort), draws with the literal rasteriser, flips and writes the very same
// frame. The two meet the same machine load in turns. Before timing, one
// frame is drawn both ways and the pages must be equal.
//   time        the engine's frame (spin + geometry + drawing + flip + write)
//   literal_us  the same frame, all literal
//   ratio       literal_us over the engine's time
//   pixel_writes the literal rasteriser's pixel writes on the page a frame
//   allocs      heap allocations a frame of the engine (must be 0)
// Geometry/<object> and DrawPolygons/<order>/<object> time the two halves
// of the engine's frame on their own, the drawing repeated on one frame's
// data in each of the two paint orders (DrawPolygons takes one a frame).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "display/kit.h"
#include "engine_scene.h"
#include "frame/frame.h"
#include "frame_carry.h"
#include "geometry/geometry_reference.h"
#include "object/object.h"
#include "raster/draw.h"
#include "raster/span_colours.h"
#include "raster_oracle.h"

namespace {

struct Subject {
  const char* name;
  int frames;  // iterations: a whole number of the spin's 360-frame turn, or fewer when slow
};

const Subject kSubjects[] = {{"sphere", 3600}, {"torus", 3600}, {"worst", 120}};

// Loads the object and runs the first frames so that every per-frame field
// holds a typical value.
void SetUpObject(const std::string& name) {
  // The benchmark's worst case is the seeded one.
  std::string error;
  if (!engine_scene::StartScene(name == "worst" ? "seeded_worst" : name, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  for (int frame = 0; frame < 30; ++frame) {
    DrawNextFrame();
    x_page_flip(0, 0);
  }
}

// The page shown, in one write() where the device takes it.
class PageOutput {
 public:
  PageOutput() : fd_(open("/dev/null", O_WRONLY | O_CLOEXEC)) {
    if (fd_ < 0) {
      std::perror("/dev/null");
      std::exit(1);
    }
  }
  ~PageOutput() { close(fd_); }
  PageOutput(const PageOutput&) = delete;
  PageOutput& operator=(const PageOutput&) = delete;

  void Write(const std::uint8_t* page) {
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(kPageBytes)) {
      const ssize_t n = write(fd_, page + done, static_cast<std::size_t>(kPageBytes) - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        std::perror("write");
        std::exit(1);
      }
      done += static_cast<std::size_t>(n);
    }
  }

 private:
  int fd_;
};

template <void (*Draw)()>
void DrawFlipWrite(PageOutput& out) {
  Draw();
  x_page_flip(0, 0);
  out.Write(x_page_pixels(VisiblePageOffs));
}

// One frame drawn by the engine and then by the literal side from the same
// carry must leave the same page; the benchmark stops if not.
void CheckBothSidesDrawTheSamePage(const std::string& name) {
  const frame_carry::FrameCarry carry = frame_carry::SaveFrameCarry();
  std::uint8_t* hidden = x_page_pixels(HiddenPageOffs);
  const std::vector<std::uint8_t> before(hidden, hidden + kPageBytes);
  StepSpin();
  PrepareFrame();
  DrawPolygons();
  const std::vector<std::uint8_t> engine(hidden, hidden + kPageBytes);
  frame_carry::RestoreFrameCarry(carry);
  std::copy(before.begin(), before.end(), hidden);
  StepSpin();
  reference::PrepareFrame();
  raster_oracle::DrawPolygons();
  if (!std::equal(engine.begin(), engine.end(), hidden)) {
    std::fprintf(stderr, "%s: the engine's page differs from the literal one\n", name.c_str());
    std::exit(1);
  }
  frame_carry::RestoreFrameCarry(carry);
  std::copy(before.begin(), before.end(), hidden);
}

void Frame(benchmark::State& state, const std::string& name) {
  SetUpObject(name);
  CheckBothSidesDrawTheSamePage(name);
  PageOutput out;
  using Clock = std::chrono::steady_clock;
  Clock::duration engine{}, literal{};
  std::int64_t allocs = 0;
  raster_oracle::ResetPixelWrites();
  for (auto _ : state) {
    const frame_carry::FrameCarry carry = frame_carry::SaveFrameCarry();
    const std::int64_t allocs_before = alloc_counter::Allocations();
    const auto t0 = Clock::now();
    StepSpin();
    PrepareFrame();
    DrawFlipWrite<DrawPolygons>(out);
    const auto t1 = Clock::now();
    allocs += alloc_counter::Allocations() - allocs_before;
    frame_carry::RestoreFrameCarry(carry);
    const auto t2 = Clock::now();
    StepSpin();
    reference::PrepareFrame();
    DrawFlipWrite<raster_oracle::DrawPolygons>(out);
    const auto t3 = Clock::now();
    engine += t1 - t0;
    literal += t3 - t2;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double frames = static_cast<double>(state.iterations());
  const double engine_s = std::chrono::duration<double>(engine).count();
  const double literal_s = std::chrono::duration<double>(literal).count();
  state.counters["literal_us"] = literal_s / frames * 1e6;
  state.counters["ratio"] = literal_s / engine_s;
  state.counters["pixel_writes"] = static_cast<double>(raster_oracle::PixelWrites()) / frames;
  state.counters["allocs"] = static_cast<double>(allocs) / frames;
}

void Geometry(benchmark::State& state, const std::string& name) {
  SetUpObject(name);
  for (auto _ : state) {
    StepSpin();
    PrepareFrame();
  }
}

template <PaintOrder kOrder>
void DrawOnly(benchmark::State& state, const std::string& name) {
  SetUpObject(name);
  StepSpin();
  PrepareFrame();
  for (auto _ : state) DrawPolygonsIn(kOrder);
}

}  // namespace

int main(int argc, char** argv) {
  for (const Subject& s : kSubjects) {
    benchmark::RegisterBenchmark((std::string("Frame/") + s.name).c_str(), Frame, s.name)
        ->UseManualTime()
        ->Iterations(s.frames)
        ->Unit(benchmark::kMicrosecond);
  }
  for (const Subject& s : kSubjects) {
    benchmark::RegisterBenchmark((std::string("Geometry/") + s.name).c_str(), Geometry, s.name)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("DrawPolygons/back_to_front/") + s.name).c_str(),
                                 DrawOnly<PaintOrder::kBackToFront>, s.name)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("DrawPolygons/front_to_back/") + s.name).c_str(),
                                 DrawOnly<PaintOrder::kFrontToBack>, s.name)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::AddCustomContext("span_lanes", SpanLanes());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
