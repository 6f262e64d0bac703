// Sorting what a terminal sends into keys and replies: bytes a second for
// replies of growing length, each of which takes the same time a byte (the
// sorter keeps no more than a few KiB of any), and for typed keys.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/console/terminal_reports.h"

namespace {

void BM_ColourReply(benchmark::State& state) {
  const std::string reply =
      "\x1b]11;rgb:" + std::string(static_cast<std::size_t>(state.range(0)), 'f') + "\x1b\\";
  for (auto _ : state) {
    platform::InputSorter sorter;
    sorter.Feed(reply);
    benchmark::DoNotOptimize(sorter.TakePiece());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(reply.size()));
}
BENCHMARK(BM_ColourReply)->RangeMultiplier(16)->Range(16, 1 << 20);

void BM_Keys(benchmark::State& state) {
  std::string keys;
  while (keys.size() < 4096) keys += "q\x1b[A\xc3\xa9";
  for (auto _ : state) {
    platform::InputSorter sorter;
    sorter.Feed(keys);
    while (sorter.HasPiece()) benchmark::DoNotOptimize(sorter.TakePiece());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(keys.size()));
}
BENCHMARK(BM_Keys);

}  // namespace

BENCHMARK_MAIN();
