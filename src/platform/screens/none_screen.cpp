// The screen of last resort: nothing is shown, but every flip still returns
// at the retrace, so the frames come at the same pace as on any other screen.
#include "platform/screens/retrace.h"
#include "platform/screens/screens.h"

namespace platform::screens {
namespace {

Pacer pacer;

void Open() {
  pacer.Start();
}

void Present(const std::uint8_t* /*page*/, const std::uint8_t* /*palette*/) {
  pacer.WaitForRetrace();
}

void Close() {}

constexpr KitScreen kNoneScreen{Open, Present, Close};

}  // namespace

const KitScreen* NoneScreen() {
  return &kNoneScreen;
}

}  // namespace platform::screens
