// The one choice of screen, made when the demo first asks for it.
#include "platform/screen.h"
#include "platform/screens/screens.h"

namespace platform {
namespace {

const KitScreen* BestScreen() {
  return screens::NoneScreen();
}

}  // namespace

const KitScreen* ChooseScreen() {
  static const KitScreen* const chosen = BestScreen();
  return chosen;
}

bool ScreenKeyAvailable() {
  return false;
}

void ScreenTakeKey() {}

}  // namespace platform
