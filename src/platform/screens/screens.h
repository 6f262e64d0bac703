#pragma once
// The screens behind the kit. Each is a table of three functions for the kit
// (open at x_set_mode, present at every flip, close at x_text_mode); each
// present() returns at the next retrace.
#include "display/kit.h"

namespace platform::screens {

// Shows nothing; only keeps the pace. Always available.
const KitScreen* NoneScreen();

// A window on the desktop, or nullptr when there is no display to open one
// on. Probing starts the video system, which stays up until the window closes.
const KitScreen* WindowScreen();
// True once the open window's display failed (see platform::ScreenFailed).
bool WindowFailed();

// Pictures drawn in the terminal on standard output, or nullptr when standard
// output is not a terminal that can address its cursor.
const KitScreen* TerminalScreen();

}  // namespace platform::screens
