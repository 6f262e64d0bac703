// Placeholder until the real screens land: headless, no input of its own.
#include "platform/screen.h"

namespace platform {

const KitScreen* ChooseScreen() { return nullptr; }
bool ScreenKeyAvailable() { return false; }
void ScreenTakeKey() {}

}  // namespace platform
