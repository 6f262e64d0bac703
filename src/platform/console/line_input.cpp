// A typed line, of any length, exactly as typed.
#include <cstdio>
#include <string>

#include "platform/console/console.h"
#include "platform/console/input.h"
#include "platform/console/terminal.h"

namespace platform {

std::string gets() {
  UseTerminalMode(TerminalMode::kLine);
  std::fflush(stdout);
  std::string line;
  for (;;) {
    const int byte = NextInputByte(-1);
    if (byte == kInputEnded || byte == '\n') break;
    if (byte >= 0) line.push_back(static_cast<char>(byte));
  }
  return line;
}

}  // namespace platform
