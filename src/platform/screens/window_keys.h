#pragma once
// Which of the window's events end the animation: a key that would have put
// a character or code in the keyboard buffer, or the window being closed. A
// modifier pressed alone (Shift, Ctrl, Alt, AltGr, the logo keys, the lock
// keys) puts nothing there and so does not count.
#include <SDL.h>

namespace platform::screens {

bool IsModifierAlone(const SDL_Keysym& key);

bool EndsAnimation(const SDL_Event& event);

}  // namespace platform::screens
