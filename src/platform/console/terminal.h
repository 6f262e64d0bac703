#pragma once
// The terminal's modes, and putting it back the way it was found.
//
// The console switches standard input between two modes: keys (no line
// editing, no echo, signals kept, so Ctrl+C and Ctrl+Z still work) while it
// waits for single keystrokes, and line (editing and echo on) while a line is
// typed. Whatever the mode, the terminal is put back as found on every way
// out: a normal exit, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE and SIGABRT
// (after which the process still ends by that signal), and around a
// suspension by SIGTSTP (on SIGCONT the mode it was in comes back). When
// standard input is not a terminal the modes are only remembered; the screen
// hooks still run.

namespace platform {

enum class TerminalMode { kAsFound, kKeys, kLine };

// Called by the console before every wait for input; cheap when the mode is
// already in effect. Installs the restoring handlers on first use.
void UseTerminalMode(TerminalMode mode);

}  // namespace platform
