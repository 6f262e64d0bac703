// The screen of last resort: nothing is shown, but every flip still returns
// at the retrace, so the frames come at the same pace as on any other screen.
//
// The flip's sleep also watches standard input, so that the process wakes
// once a frame, at the retrace, and the look for a key after the flip asks
// the kernel nothing.
#include "platform/console/input.h"
#include "platform/screens/retrace.h"
#include "platform/screens/screens.h"

namespace platform::screens {
namespace {

// Called by the pacer, again until the deadline has come: input that
// arrives meanwhile ends one sleep early, and the rest is slept plainly.
void SleepWatchingInput(RetraceTime until) {
  if (!platform::WaitForInputUntil(until)) SteadyWaitClock().sleep_until(until);
}

Pacer pacer{WaitClock{SteadyWaitClock().now, SleepWatchingInput}};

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
