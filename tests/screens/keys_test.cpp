// Which of the window's events end the animation.
#include <gtest/gtest.h>

#include <string>

#include "platform/screens/window_keys.h"

namespace platform::screens {
namespace {

// Takes the scancode (where the key is) and the symbol (what the layout makes of it) separately,
// as the two can disagree. `state` follows the type, as in SDL's own key events.
SDL_Event KeyEvent(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym) {
  SDL_Event event{};
  event.type = type;
  event.key.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = sym;
  return event;
}

// SDL reports window changes under one event type; `id` tells them apart.
SDL_Event WindowEvent(SDL_WindowEventID id) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = id;
  return event;
}

struct KeyCase {
  const char* name;
  SDL_Scancode scancode;
  SDL_Keycode sym;
  bool ends;
};
void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name;
}

class KeyPressTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyPressTest, EndsTheAnimationUnlessAModifierAlone) {
  EXPECT_EQ(EndsAnimation(KeyEvent(SDL_KEYDOWN, GetParam().scancode, GetParam().sym)),
            GetParam().ends);
}

// The modifiers and locks are the exceptions and everything else ends the animation, even a key
// SDL does not know. AltGr can arrive with the symbol SDLK_MODE instead of SDLK_RALT. In the last
// case an ordinary key's scancode carries a Shift symbol, so looking at the scancode alone would
// not be enough.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyPressTest,
    ::testing::Values(KeyCase{"Letter", SDL_SCANCODE_A, SDLK_a, true},
                      KeyCase{"Space", SDL_SCANCODE_SPACE, SDLK_SPACE, true},
                      KeyCase{"Escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true},
                      KeyCase{"Return", SDL_SCANCODE_RETURN, SDLK_RETURN, true},
                      KeyCase{"Arrow", SDL_SCANCODE_UP, SDLK_UP, true},
                      KeyCase{"FunctionKey", SDL_SCANCODE_F1, SDLK_F1, true},
                      KeyCase{"UnknownKeyStillAKey", SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, true},
                      KeyCase{"LeftShift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false},
                      KeyCase{"RightShift", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, false},
                      KeyCase{"LeftControl", SDL_SCANCODE_LCTRL, SDLK_LCTRL, false},
                      KeyCase{"RightControl", SDL_SCANCODE_RCTRL, SDLK_RCTRL, false},
                      KeyCase{"LeftAlt", SDL_SCANCODE_LALT, SDLK_LALT, false},
                      KeyCase{"AltGr", SDL_SCANCODE_RALT, SDLK_MODE, false},
                      KeyCase{"LogoKey", SDL_SCANCODE_LGUI, SDLK_LGUI, false},
                      KeyCase{"CapsLock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, false},
                      KeyCase{"NumLock", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, false},
                      KeyCase{"ScrollLock", SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, false},
                      KeyCase{"ShiftMovedToAnotherKey", SDL_SCANCODE_NONUSBACKSLASH, SDLK_LSHIFT,
                              false}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the press counts; otherwise letting go of a key held since before the window opened could
// end the animation.
TEST(WindowEvents, ReleasingAKeyDoesNotEndIt) {
  EXPECT_FALSE(EndsAnimation(KeyEvent(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a)));
}

// SDL sends a close event for the window and SDL_QUIT once the last window is closed; either one
// has to be enough.
TEST(WindowEvents, ClosingTheWindowCountsAsAKey) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_TRUE(EndsAnimation(quit));
  EXPECT_TRUE(EndsAnimation(WindowEvent(SDL_WINDOWEVENT_CLOSE)));
}

// Some of these arrive without the user doing anything, such as the expose event when a window
// first appears, so counting them could end the animation as it starts.
TEST(WindowEvents, ResizingMovingAndTheMouseDoNotEndIt) {
  EXPECT_FALSE(EndsAnimation(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED)));
  EXPECT_FALSE(EndsAnimation(WindowEvent(SDL_WINDOWEVENT_EXPOSED)));
  EXPECT_FALSE(EndsAnimation(WindowEvent(SDL_WINDOWEVENT_MOVED)));
  EXPECT_FALSE(EndsAnimation(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)));
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  EXPECT_FALSE(EndsAnimation(click));
}

}  // namespace
}  // namespace platform::screens
