// The screen of last resort: nothing is shown, but every flip still returns
// at the retrace, so the frames come at the same pace as on any other screen.
//
// Standard input is watched by a thread that sleeps until a key comes, so
// the look for a key after each flip asks the kernel nothing: the process
// wakes once a frame, at the retrace, in the flip's one sleep.
#include "platform/console/input.h"
#include "platform/screens/retrace.h"
#include "platform/screens/screens.h"

namespace platform::screens {
namespace {

Pacer pacer;

void Open() {
  platform::StartWatchingInput();
  pacer.Start();
}

void Present(const std::uint8_t* /*page*/, const std::uint8_t* /*palette*/) {
  pacer.WaitForRetrace();
}

void Close() {
  platform::StopWatchingInput();
}

constexpr KitScreen kNoneScreen{Open, Present, Close};

}  // namespace

const KitScreen* NoneScreen() {
  return &kNoneScreen;
}

}  // namespace platform::screens
