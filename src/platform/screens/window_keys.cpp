/*
 * Decides from one SDL event whether the animation ends. EndsAnimation looks at the event type
 * first and asks IsModifierAlone only about key presses, because the key data in the event union
 * is valid only for key events.
 */
#include "platform/screens/window_keys.h"

namespace platform::screens {

// Either match is enough: a letter key remapped to Ctrl fails the scancode test but is caught by
// its key code.
bool IsModifierAlone(const SDL_Keysym& key) {
  switch (key.scancode) {
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_MODE:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK:
      return true;
    default:
      break;
  }
  // Layouts that put a modifier on another key still report its key code.
  switch (key.sym) {
    case SDLK_LCTRL:
    case SDLK_LSHIFT:
    case SDLK_LALT:
    case SDLK_LGUI:
    case SDLK_RCTRL:
    case SDLK_RSHIFT:
    case SDLK_RALT:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

bool EndsAnimation(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      return true;
    // Releases arrive as SDL_KEYUP and fall to the default, so letting go of a key ends nothing.
    case SDL_KEYDOWN:
      return !IsModifierAlone(event.key.keysym);
    case SDL_WINDOWEVENT:
      return event.window.event == SDL_WINDOWEVENT_CLOSE;
    default:
      return false;
  }
}

}  // namespace platform::screens
