#pragma once
// Escape sequences carry their numbers as decimal text.
#include <charconv>
#include <string>

namespace platform::screens {

inline void AppendNumber(long long value, std::string& out) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace platform::screens
