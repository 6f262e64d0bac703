// How closely the frame loop keeps the 59.94 Hz retrace, and what waiting for
// it costs: 600 flips of the none-screen with the sample cube drawn each frame.
//
// Counters: the mean interval between flips and its error against the
// period, the share of intervals longer than the period by more than 2 ms,
// the longest interval, and the processor time used (share of one core) while
// waiting in the flips and over the whole run.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "display/kit.h"
#include "driver/frame.h"
#include "object/object.h"
#include "object/v10_reader.h"
#include "platform/screens/retrace.h"
#include "platform/screens/screens.h"

namespace {

constexpr int kFlips = 600;
constexpr double kPeriodMs = 1000.0 * 84.0 / 5035.0;
constexpr double kLateMs = 2.0;

using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

bool LoadCube() {
  std::ifstream file(LUMITRAX_OBJECTS_DIR "/cube.v10", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                        std::istreambuf_iterator<char>()};
  return file.is_open() && ReadV10(bytes, Object).ok;
}

void BM_NoneScreenPacing(benchmark::State& state) {
  if (!LoadCube()) {
    state.SkipWithError("cannot read the sample cube");
    return;
  }
  PrepareScene();
  x_attach_screen(platform::screens::NoneScreen());

  std::vector<Clock::time_point> flips;
  flips.reserve(kFlips + 1);
  double wait_cpu = 0;
  double total_cpu = 0;
  Clock::duration wall{};

  for (auto _ : state) {
    flips.clear();
    SetUpDisplay();
    PlaceObject();
    const double cpu_start = ProcessCpuSeconds();
    flips.push_back(Clock::now());
    for (int i = 0; i < kFlips; ++i) {
      DrawNextFrame();
      const double before_flip = ProcessCpuSeconds();
      x_page_flip(0, 0);
      wait_cpu += ProcessCpuSeconds() - before_flip;
      flips.push_back(Clock::now());
    }
    total_cpu += ProcessCpuSeconds() - cpu_start;
    wall += flips.back() - flips.front();
    x_text_mode();
  }

  std::vector<double> intervals;
  for (std::size_t i = 1; i < flips.size(); ++i)
    intervals.push_back(Milliseconds(flips[i] - flips[i - 1]));
  const double mean = Milliseconds(flips.back() - flips.front()) / kFlips;
  const auto late = std::count_if(intervals.begin(), intervals.end(),
                                  [](double ms) { return ms > kPeriodMs + kLateMs; });
  const double wall_seconds = std::chrono::duration<double>(wall).count();

  state.counters["mean_interval_ms"] = mean;
  state.counters["mean_error_pct"] = 100.0 * (mean - kPeriodMs) / kPeriodMs;
  state.counters["late_over_2ms_pct"] = 100.0 * static_cast<double>(late) / kFlips;
  state.counters["max_interval_ms"] = *std::max_element(intervals.begin(), intervals.end());
  state.counters["min_interval_ms"] = *std::min_element(intervals.begin(), intervals.end());
  state.counters["cpu_waiting_pct_core"] = 100.0 * wait_cpu / wall_seconds;
  state.counters["cpu_total_pct_core"] = 100.0 * total_cpu / wall_seconds;
}

BENCHMARK(BM_NoneScreenPacing)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
