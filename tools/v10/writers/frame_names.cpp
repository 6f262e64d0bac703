/*
 * Splits an output name once into the text before and after its frame number, so that names for
 * single frames are then built by joining strings, without reading the pattern again.
 */
#include "writers/frame_names.h"

#include <cstdio>

namespace v10 {

bool ParseFrameNamePattern(std::string_view name, FrameNamePattern& pattern, std::string& error) {
  pattern = {};
  // Literal text goes to `before` until a number is accepted, then to `after`.
  std::string* text = &pattern.before;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') {
      text->push_back(name[i]);
      continue;
    }
    if (i + 1 < name.size() && name[i + 1] == '%') {
      text->push_back('%');
      ++i;
      continue;
    }
    // "%d", or "%0" and a width of 1 to kMaxFrameNumberWidth, then "d".
    std::size_t at = i + 1;
    int width = 0;
    if (at < name.size() && name[at] == '0') {
      ++at;
      const std::size_t digits = at;
      // Three digits at most are read, so the width cannot overflow; "%0100d" gives 100 and is
      // refused just below.
      while (at < name.size() && name[at] >= '0' && name[at] <= '9' && at - digits < 3)
        width = width * 10 + (name[at++] - '0');
      if (at == digits || width < 1 || width > kMaxFrameNumberWidth) {
        error = "'%0Nd' in OUT takes a width N from 1 to " + std::to_string(kMaxFrameNumberWidth);
        return false;
      }
    }
    if (at >= name.size() || name[at] != 'd') {
      error = "a '%' in OUT must start %d, %0Nd (N digits) or %% (one '%')";
      return false;
    }
    if (pattern.numbered) {
      error = "OUT can hold only one frame number (%d or %0Nd)";
      return false;
    }
    pattern.numbered = true;
    pattern.width = width;
    text = &pattern.after;
    i = at;
  }
  return true;
}

std::string FrameFileName(const FrameNamePattern& pattern, long frame) {
  if (!pattern.numbered) return pattern.before;
  char number[32];
  // Width 4 turns frame 7 into "0007", and width 0 adds no padding. The widest field, 20, fits the
  // buffer.
  std::snprintf(number, sizeof number, "%0*ld", pattern.width, frame);
  return pattern.before + number + pattern.after;
}

}  // namespace v10
