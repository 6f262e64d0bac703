// The one choice of screen, made when the demo first asks for it: a window
// when there is a display, else the terminal on standard output, else none.
#include "platform/screen.h"
#include "platform/screens/screens.h"

namespace platform {
namespace {

const KitScreen* BestScreen() {
  if (const KitScreen* window = screens::WindowScreen()) return window;
  if (const KitScreen* terminal = screens::TerminalScreen()) return terminal;
  return screens::NoneScreen();
}

}  // namespace

const KitScreen* ChooseScreen() {
  static const KitScreen* const chosen = BestScreen();
  return chosen;
}

bool ScreenFailed() {
  return screens::WindowFailed();
}

}  // namespace platform
