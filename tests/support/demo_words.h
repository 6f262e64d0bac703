#pragma once
// What the demo prints, as the tests look for it: the words of
// dialogue/demo_texts.h joined into the strings a transcript holds.
#include <string>
#include <string_view>

#include "dialogue/demo_texts.h"

namespace test_support {

// The closing lines, each ending in line_end: "\n" in plain text, "\r\n" in
// the raw bytes of a terminal.
inline std::string ClosingLines(std::string_view line_end = "\n") {
  std::string lines;
  for (std::string_view line : demo_texts::kClosingLines) {
    line.remove_suffix(1);  // each ends in "\n"
    lines.append(line).append(line_end);
  }
  return lines;
}

// One of the demo's texts without the blank lines and spaces around it, as a
// test looks for it in what the demo printed.
inline std::string Words(std::string_view text) {
  const auto first = text.find_first_not_of("\n ");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of("\n ");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace test_support
