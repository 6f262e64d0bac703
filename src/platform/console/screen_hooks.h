#pragma once
// How the open screen takes part in the console. The screens sit above the
// console: they register these hooks when they open and clear them when they
// close, and the console calls only what was registered. The console owns
// the terminal modes and all signal handling except SIGWINCH.

namespace platform {

// `leave` undoes what the screen did to the terminal (alternate screen,
// hidden cursor, colours); it runs on every exit path, before a fatal signal
// ends the process and before a suspend. `reenter` redoes it when the process
// is continued. Both must be async-signal-safe (write(2) only). nullptr
// clears.
void SetTerminalScreenHooks(void (*leave)(), void (*reenter)());

// The open screen's own input (a window's keys), polled by kbhit and getch
// besides the terminal. `available` must not wait: true while a key that
// ends the animation, the window's closing, or the screen's failure is
// waiting; `take` consumes it. nullptr clears.
void SetScreenKeySource(bool (*available)(), void (*take)());

}  // namespace platform
