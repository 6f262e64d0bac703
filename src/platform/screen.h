#pragma once
// The seam between the console and the screens behind the kit. The screens
// (window, terminal, none) live in screens/, the console in console/.
#include "display/kit.h"

namespace platform {

// Chooses, once, the best screen this machine has: a window when a display
// is available, else the terminal when standard output is one, else none.
// The driver attaches the result to the kit before x_set_mode.
const KitScreen* ChooseScreen();

// Polls the open screen's own input without waiting: true while a key that
// ends the animation (not a modifier alone), or the closing of the window,
// is waiting there. False when no screen with input is open.
bool ScreenKeyAvailable();

// Consumes the key that ScreenKeyAvailable reported.
void ScreenTakeKey();

}  // namespace platform
