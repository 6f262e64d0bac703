// 16.16 products floor and wrap; quotients truncate toward zero and
// saturate where they do not fit.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>

#include "math/fixed.h"

namespace {

// Checks the fixed-point arithmetic against tables of raw values, in which 65536 stands for 1.0.
// One case type serves both the product and the quotient suite, with a as the dividend and b as
// the divisor in the latter. The small helpers are checked directly, mostly at the ends of the
// 32-bit range.
struct FixedCase {
  const char* name;
  Fixedpoint a, b, expected;
};
void PrintTo(const FixedCase& c, std::ostream* out) {
  *out << c.name;
}

class FixedMulTest : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedMulTest, GivesTheFlooredWrappedProduct) {
  EXPECT_EQ(FixedMul(GetParam().a, GetParam().b), GetParam().expected);
}

// The expected value is a * b / 65536, floored, then cut to its low 32 bits. For -1 times 32768
// that is -0.5, which floors to -1; 0x50000000 times 2.0 is 0xA0000000, which reads as -0x60000000
// when signed.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixedMulTest,
    ::testing::Values(FixedCase{"one_times_x", 65536, 123456789, 123456789},
                      FixedCase{"x_times_zero", -987654321, 0, 0},
                      FixedCase{"half_times_half", 32768, 32768, 16384},
                      FixedCase{"minus_half_times_half", -32768, 32768, -16384},
                      FixedCase{"tiny_product_floors_to_zero", 1, 1, 0},
                      FixedCase{"tiny_negative_floors_to_minus_one", -1, 1, -1},
                      FixedCase{"half_unit_floors_to_zero", 1, 32768, 0},
                      FixedCase{"minus_half_unit_floors_to_minus_one", -1, 32768, -1},
                      FixedCase{"times_two", 1000001, 131072, 2000002},
                      FixedCase{"times_two_wraps", 0x50000000, 131072, -0x60000000},
                      FixedCase{"times_256", 12345, 16777216, 12345 * 256},
                      FixedCase{"largest_squared_wraps", 2147483647, 2147483647, -65536},
                      FixedCase{"smallest_squared_wraps", INT32_MIN, INT32_MIN, 0}),
    [](const auto& info) { return std::string(info.param.name); });

class FixedDivTest : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedDivTest, GivesTheTruncatedOrSaturatedQuotient) {
  EXPECT_EQ(FixedDiv(GetParam().a, GetParam().b), GetParam().expected);
}

// The expected value is a * 65536 / b. One third gives 21845.33, cut to 21845, and its negative
// -21845, where a floor would give -21846. 2000000000 over 0.5 would be 4000000000, beyond
// INT32_MAX, so it stops there. With a zero divisor the dividend's sign picks the limit, and zero
// over zero is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixedDivTest,
    ::testing::Values(FixedCase{"one_third", 65536, 196608, 21845},
                      FixedCase{"minus_one_third_toward_zero", -65536, 196608, -21845},
                      FixedCase{"over_one", -123456789, 65536, -123456789},
                      FixedCase{"over_one_largest", INT32_MAX, 65536, INT32_MAX},
                      FixedCase{"over_one_smallest", INT32_MIN, 65536, INT32_MIN},
                      FixedCase{"hundred_over_minus_1024", 6553600, -67108864, -6400},
                      FixedCase{"one_over_minus_1024", 65536, -67108864, -64},
                      FixedCase{"minus_one_over_minus_1024", -65536, -67108864, 64},
                      FixedCase{"positive_over_zero_saturates", 5, 0, INT32_MAX},
                      FixedCase{"negative_over_zero_saturates", -5, 0, INT32_MIN},
                      FixedCase{"zero_over_zero_is_zero", 0, 0, 0},
                      FixedCase{"too_large_saturates", 2000000000, 32768, INT32_MAX},
                      FixedCase{"too_large_negative_saturates", 65536 * 20000, -32768, INT32_MIN},
                      FixedCase{"smallest_over_minus_tiny_saturates", INT32_MIN, -1, INT32_MAX}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FixedHelpersTest, IntegerPartIsTheFloorAndSumsWrap) {
  EXPECT_EQ(FixedIntPart(2 * 65536 + 49152), 2);  // 2.75
  EXPECT_EQ(FixedIntPart(-16384), -1);            // -0.25
  EXPECT_EQ(FixedFromInt(-1024), static_cast<Fixedpoint>(0xFC000000u));
  EXPECT_EQ(FixedAdd(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(FixedSub(INT32_MIN, 1), INT32_MAX);
  // 2^31 has no positive 32-bit form, so the negation wraps back to INT32_MIN.
  EXPECT_EQ(FixedNeg(INT32_MIN), INT32_MIN);
}

}  // namespace
