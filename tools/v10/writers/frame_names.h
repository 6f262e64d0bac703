#pragma once
// Numbered file names, read as printf reads them: "%d" is the frame number,
// "%0Nd" the number padded with zeros to N digits, "%%" one '%'. Any other
// '%' sequence is refused rather than taken as part of the name.
#include <string>
#include <string_view>

namespace v10 {

struct FrameNamePattern {
  std::string before, after;  // the text around the number, '%%' already one '%'
  int width = 0;              // digits the number is padded to with zeros
  bool numbered = false;      // false: the whole name is `before`
};

// The largest N of "%0Nd".
inline constexpr int kMaxFrameNumberWidth = 20;

// False, with the reason in `error`, for a '%' that is none of the above or
// a second number.
bool ParseFrameNamePattern(std::string_view name, FrameNamePattern& pattern, std::string& error);

// The name of frame `frame` (the whole name when the pattern has no number).
std::string FrameFileName(const FrameNamePattern& pattern, long frame);

}  // namespace v10
