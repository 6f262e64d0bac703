// Span colours reached without the chain of additions (FloatAfterSteps,
// SpanBytes) against the chain itself, c = c + step one pixel at a time, on
// the cases where the shortcut could go wrong: ties, binade crossings (also
// through zero and among negative colours), zero steps and one-pixel spans,
// spans that start far left of the page, and random spans as the
// rasteriser makes them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "raster/float_steps.h"
#include "raster/span_colours.h"
#include "raster/trunc.h"

namespace {

struct Span {
  float c, step;
  int n;
};

struct Family {
  const char* name;
  std::vector<Span> spans;
};

void PrintTo(const Family& family, std::ostream* os) {
  *os << family.name << " (" << family.spans.size() << " spans)";
}

// A float with the given units of 2^(e-23) in the binade of 2^e.
float Units(std::int32_t s, int e) {
  return std::ldexp(static_cast<float>(s), e - 23);
}

// The span's step as the rasteriser makes it, from whole-number ends.
float StepOf(int cl, int cr, int el, int er) {
  const float width = static_cast<float>(er) - static_cast<float>(el);
  return width != 0 ? (static_cast<float>(cr) - static_cast<float>(cl)) / width
                    : static_cast<float>(cr) - static_cast<float>(cl);
}

std::vector<Span> Ties() {
  std::vector<Span> spans;
  // Steps of exactly an odd number of half units of c's binade, from even
  // and odd units, both directions, several binades: every addition a tie.
  for (int e : {-3, 0, 4, 5, 6, 7}) {
    for (std::int32_t s : {8388608 + 2, 8388608 + 3, 12000000, 12000001, 16777214, 16777215}) {
      for (int halves : {1, 3, 5, 7, 255}) {
        const float half_step = Units(halves, e - 1);
        spans.push_back({Units(s, e), half_step, 300});
        spans.push_back({Units(s, e), -half_step, 300});
        spans.push_back({-Units(s, e), half_step, 300});
      }
    }
  }
  return spans;
}

std::vector<Span> BinadeCrossings() {
  std::vector<Span> spans;
  // Up through 64, 128, 256; down through 32, 16 ... to the smallest values,
  // through zero into the negatives, and back.
  for (float c : {60.0f, 63.0f, 64.0f, 1.0f, 0.5f, 5.0f, -5.0f, -100.0f, 127.0f, 255.0f}) {
    for (float step : {0.37f, -0.37f, 0.0371f, -0.0371f, 1.0f / 3.0f, -1.0f / 3.0f, 0.75f, -2.5f,
                       0.999f, 1e-3f, -7.0f / 319.0f}) {
      spans.push_back({c, step, 320});
    }
  }
  // Steps that land exactly on zero and on a binade's first value.
  spans.push_back({3.0f, -1.0f, 10});
  spans.push_back({-3.0f, 0.5f, 20});
  spans.push_back({0.0f, 0.25f, 40});
  spans.push_back({-0.0f, -0.25f, 40});
  return spans;
}

std::vector<Span> ZeroStepsAndShortSpans() {
  std::vector<Span> spans;
  for (float c : {0.0f, -0.0f, 40.0f, -40.0f, 95.5f, 127.0f, -128.0f}) {
    for (float step : {0.0f, -0.0f, 0.5f, -3.0f}) {
      for (int n : {0, 1, 2, 7, 8, 9}) spans.push_back({c, step, n});
    }
  }
  return spans;
}

std::vector<Span> RandomSpans() {
  std::vector<Span> spans;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> colour(-300, 300), x(-400, 700), shade(16, 95);
  for (int i = 0; i < 4000; ++i) {
    const bool shades = i % 2 == 0;
    const int cl = shades ? shade(random) : colour(random);
    const int cr = shades ? shade(random) : colour(random);
    int el = x(random), er = x(random);
    if (el > er) std::swap(el, er);
    spans.push_back({static_cast<float>(cl), StepOf(cl, cr, el, er), std::min(er - el, 320)});
  }
  // Arbitrary floats, any sign, with steps from tiny to large.
  std::uniform_real_distribution<float> any(-300.0f, 300.0f), exponent(-30.0f, 4.0f);
  for (int i = 0; i < 2000; ++i) {
    const float step = std::ldexp(any(random) / 300.0f, static_cast<int>(exponent(random)));
    spans.push_back({any(random), step, 320});
  }
  return spans;
}

const Family kFamilies[] = {
    {"ties", Ties()},
    {"binade_crossings", BinadeCrossings()},
    {"zero_steps_and_short_spans", ZeroStepsAndShortSpans()},
    {"random_spans", RandomSpans()},
};

class SpanColoursTest : public ::testing::TestWithParam<Family> {};

TEST_P(SpanColoursTest, EveryColourEqualsTheChainOfAdditions) {
  for (const Span& span : GetParam().spans) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(span.n) + 1, 0xAB);
    const float after = SpanBytes(bytes.data(), span.c, span.step, span.n);
    float c = span.c;
    for (int k = 0; k < span.n; ++k) {
      ASSERT_EQ(bytes[k], LowByte(c)) << "c " << span.c << " step " << span.step << " pixel " << k;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(FloatAfterSteps(span.c, span.step, k)),
                std::bit_cast<std::uint32_t>(c))
          << "c " << span.c << " step " << span.step << " after " << k << " steps";
      c = c + span.step;
    }
    ASSERT_EQ(bytes[span.n], 0xAB) << "wrote past the span: c " << span.c << " n " << span.n;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(after), std::bit_cast<std::uint32_t>(c))
        << "c " << span.c << " step " << span.step << " n " << span.n;
  }
}

INSTANTIATE_TEST_SUITE_P(Families, SpanColoursTest, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

// Spans that start far left of the page: the colour at column 0 of a span
// from x = -k, stepped k times, up to 2^24 steps.
TEST(FloatAfterStepsTest, FarLeftOfThePageEqualsEveryStepTaken) {
  struct Far {
    int cl, cr, el, er;
  };
  const Far cases[] = {
      {16, 95, -100000, 300},   {95, 16, -100000, 300},   {0, 127, -4194304, 20},
      {-128, 127, -3000000, 5}, {40, 41, -5000000, 319},  {90, 20, -1 << 22, 1 << 22},
      {30, 30, -1000000, 100},  {-300, 300, -777777, -1},
  };
  for (const Far& f : cases) {
    const float step = StepOf(f.cl, f.cr, f.el, f.er);
    float c = static_cast<float>(f.cl);
    const std::int64_t steps = -static_cast<std::int64_t>(f.el);
    // Checked at a few points along the way and at column 0.
    for (std::int64_t k = 0; k <= steps; ++k) {
      if (k == steps || k == steps / 2 || k == 12345) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(FloatAfterSteps(static_cast<float>(f.cl), step, k)),
                  std::bit_cast<std::uint32_t>(c))
            << f.cl << ".." << f.cr << " from x " << f.el << ", after " << k << " steps";
      }
      c = c + step;
    }
  }
}

}  // namespace
