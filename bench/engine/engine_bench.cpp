// Time per frame of each stage and of the whole frame, for the four sample
// objects and for a worst-case object (300 vertices, 300 polygons of 20
// corners, about 5 million pixel writes a frame). "Frame/oracle" and
// "DrawPolygons/oracle" run the literal rasteriser in place of the engine's.
//
// Counters: pixel_writes is what the literal rasteriser writes on the page
// per frame; allocs is heap allocations per frame (must be 0); speedup is
// the literal rasteriser's frame time over the engine's, measured in turns.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "display/kit.h"
#include "engine_scene.h"
#include "frame/frame.h"
#include "geometry/light.h"
#include "geometry/normals.h"
#include "geometry/transform.h"
#include "geometry/visibility.h"
#include "object/object.h"
#include "raster/draw.h"
#include "raster_oracle.h"

namespace {

const std::vector<std::string> kObjects = {"cube", "sphere", "torus", "cylinder", "worst"};

// Loads the object and runs the first frames so that every per-frame field
// holds a typical value.
void SetUpObject(const std::string& name) {
  engine_scene::ResetEngine();
  if (name == "worst") {
    engine_scene::BuildWorstCaseObject(Object);
  } else {
    std::string error;
    if (!engine_scene::LoadObjectFile(std::string(LUMITRAX_OBJECTS_DIR) + "/" + name + ".v10",
                                      &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
  }
  engine_scene::StartScene();
  for (int frame = 0; frame < 30; ++frame) {
    DrawNextFrame();
    x_page_flip(0, 0);
  }
}

// The driver's frame with the literal rasteriser's frame drawing.
void DrawNextFrameWithOracle() {
  StepSpin();
  PrepareFrame();
  raster_oracle::DrawPolygons();
}

void Report(benchmark::State& state, std::int64_t allocs_before) {
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(alloc_counter::Allocations() - allocs_before),
                         benchmark::Counter::kAvgIterations);
}

void Frame(benchmark::State& state, const std::string& name) {
  SetUpObject(name);
  const std::int64_t allocs = alloc_counter::Allocations();
  for (auto _ : state) {
    DrawNextFrame();
    x_page_flip(0, 0);
  }
  Report(state, allocs);
}

void FrameOracle(benchmark::State& state, const std::string& name) {
  SetUpObject(name);
  raster_oracle::ResetPixelWrites();
  const std::int64_t allocs = alloc_counter::Allocations();
  for (auto _ : state) {
    DrawNextFrameWithOracle();
    x_page_flip(0, 0);
  }
  Report(state, allocs);
  state.counters["pixel_writes"] = benchmark::Counter(
      static_cast<double>(raster_oracle::PixelWrites()), benchmark::Counter::kAvgIterations);
}

// Frames of the engine and of the literal rasteriser taken in turn, so that
// both meet the same machine load; "speedup" is the literal frames' time
// over the engine's.
void FrameSpeedup(benchmark::State& state, const std::string& name) {
  SetUpObject(name);
  using Clock = std::chrono::steady_clock;
  Clock::duration fast{}, literal{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    DrawNextFrame();
    x_page_flip(0, 0);
    const auto t1 = Clock::now();
    DrawNextFrameWithOracle();
    x_page_flip(0, 0);
    const auto t2 = Clock::now();
    fast += t1 - t0;
    literal += t2 - t1;
  }
  state.counters["speedup"] =
      std::chrono::duration<double>(literal).count() / std::chrono::duration<double>(fast).count();
}

// One stage, repeated on the same frame's data.
template <void (*Stage)()>
void StageOnly(benchmark::State& state, const std::string& name) {
  SetUpObject(name);
  const std::int64_t allocs = alloc_counter::Allocations();
  for (auto _ : state) Stage();
  Report(state, allocs);
}

void CullAndSort() {
  MakePolygonList();
  SortPolygons();
}

void Register(const char* stage, void (*run)(benchmark::State&, const std::string&)) {
  for (const std::string& name : kObjects)
    benchmark::RegisterBenchmark((std::string(stage) + "/" + name).c_str(), run, name)
        ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  Register("RotateObject", StageOnly<RotateObject>);
  Register("RotateNormals", StageOnly<RotateNormals>);
  Register("RotateLightSource", StageOnly<RotateLightSource>);
  Register("CalculateColor", StageOnly<CalculateColor>);
  Register("MakePolygonList", StageOnly<MakePolygonList>);
  Register("MakePolygonList+SortPolygons", StageOnly<CullAndSort>);
  Register("DrawPolygons", StageOnly<DrawPolygons>);
  Register("DrawPolygons/oracle", StageOnly<raster_oracle::DrawPolygons>);
  Register("Frame", Frame);
  Register("Frame/oracle", FrameOracle);
  Register("Frame/speedup", FrameSpeedup);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
