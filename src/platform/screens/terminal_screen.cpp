// Placeholder while the terminal pictures are being written.
#include "platform/screens/screens.h"

namespace platform::screens {

const KitScreen* TerminalScreen() {
  return nullptr;
}

}  // namespace platform::screens
