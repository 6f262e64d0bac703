// A typed line, exactly as typed, up to the longest path the system takes.
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/console/console.h"
#include "platform/console/input.h"
#include "platform/console/terminal.h"

namespace platform {
namespace {

// One byte more than the longest path a call can take (PATH_MAX counts the
// NUL): a line cut here is still too long to name a file, never the name of
// another one.
constexpr std::size_t kLongestKept = PATH_MAX;

}  // namespace

std::string gets() {
  UseTerminalMode(TerminalMode::kLine);
  std::fflush(stdout);
  std::string line;
  // Read in large pieces, so a line of any length costs a few calls; what
  // came after the line end is handed back for the keys that follow.
  char piece[65536];
  for (;;) {
    const int got = NextInputBytes(piece, sizeof piece, -1);  // waits for ever
    if (got == kInputEnded) break;
    const std::string_view bytes(piece, static_cast<std::size_t>(got));
    const std::size_t end = bytes.find('\n');
    const std::string_view part = bytes.substr(0, end);
    if (line.size() < kLongestKept) line.append(part.substr(0, kLongestKept - line.size()));
    if (end != std::string_view::npos) {
      UnreadInput(bytes.substr(end + 1));
      break;
    }
  }
  return line;
}

}  // namespace platform
