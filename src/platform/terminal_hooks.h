#pragma once
// How a screen that draws in the terminal takes part in restoring it. The
// console owns the terminal modes and all signal handling except SIGWINCH.

namespace platform {

// `leave` undoes what the screen did to the terminal (alternate screen,
// hidden cursor); it runs on every exit path, before a fatal signal ends the
// process and before a suspend. `reenter` redoes it when the process is
// continued. Both must be async-signal-safe (write(2) only). nullptr clears.
void SetTerminalScreenHooks(void (*leave)(), void (*reenter)());

}  // namespace platform
