#include <unistd.h>

#include <cstdio>

#include "platform/console/console.h"

namespace platform {

void clrscr() {
  if (isatty(STDOUT_FILENO) != 1) return;
  // Cursor to the top left, then erase the whole screen.
  std::fputs("\x1b[H\x1b[2J", stdout);
}

}  // namespace platform
