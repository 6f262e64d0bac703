#pragma once
// Comparing files byte for byte with a failure message that says where they
// part, instead of printing both in full.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace test_support {

inline ::testing::AssertionResult SameBytes(const std::vector<std::uint8_t>& actual,
                                            const std::vector<std::uint8_t>& expected) {
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (a == actual.end() && e == expected.end()) return ::testing::AssertionSuccess();
  std::ostringstream why;
  why << actual.size() << " bytes against " << expected.size() << " expected; ";
  const auto at = a - actual.begin();
  if (a == actual.end() || e == expected.end())
    why << "the same up to byte " << at << ", where the shorter ends";
  else
    why << "first differ at byte " << at << ": " << int{*a} << " for " << int{*e};
  return ::testing::AssertionFailure() << why.str();
}

}  // namespace test_support
