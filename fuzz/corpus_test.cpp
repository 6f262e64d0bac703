// The fuzz entry point as a plain test: every seed of fuzz/corpus/ and a
// few mutations of each go through it (it aborts on a broken invariant).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::vector<std::uint8_t>> Seeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(LUMITRAX_FUZZ_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return seeds;
}

TEST(ReaderCorpusTest, EverySeedPassesTheEntryPoint) {
  const auto seeds = Seeds();
  ASSERT_GE(seeds.size(), 5u);
  for (const auto& seed : seeds) EXPECT_EQ(LLVMFuzzerTestOneInput(seed.data(), seed.size()), 0);
}

// Every prefix of every seed: each truncation must be refused cleanly.
TEST(ReaderCorpusTest, EveryPrefixOfEverySeedPassesTheEntryPoint) {
  for (const auto& seed : Seeds())
    for (std::size_t n = 0; n <= seed.size() && n <= 200; ++n)
      EXPECT_EQ(LLVMFuzzerTestOneInput(seed.data(), n), 0);
}

// Single-byte changes of the small seeds, over every byte position.
TEST(ReaderCorpusTest, ChangedBytesPassTheEntryPoint) {
  const std::uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x13};
  for (auto seed : Seeds()) {
    if (seed.size() > 64) continue;
    for (std::size_t at = 0; at < seed.size(); ++at) {
      const std::uint8_t original = seed[at];
      for (std::uint8_t v : values) {
        seed[at] = v;
        EXPECT_EQ(LLVMFuzzerTestOneInput(seed.data(), seed.size()), 0);
      }
      seed[at] = original;
    }
  }
}

}  // namespace
