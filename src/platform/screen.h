#pragma once
// The seam between the demo and the screens behind the kit. The screens
// (window, terminal, none) live in screens/ and stand on the console in
// console/: they register their input and their part in restoring the
// terminal there (console/screen_hooks.h), and the console knows no screen.
#include "display/kit.h"

namespace platform {

// Chooses, once, the best screen this machine has: a window when a display
// is available, else the terminal when standard output is one, else none.
// The driver attaches the result to the kit before x_set_mode.
const KitScreen* ChooseScreen();

// After x_text_mode: true when the screen failed while it was open (the
// window's display went away). The failure ended the spin as a key would
// and was reported on standard error; the demo then exits with status 1.
bool ScreenFailed();

}  // namespace platform
