#pragma once
// The terminal's modes, and putting it back the way it was found.
//
// The console switches standard input between two modes: keys (no line
// editing, no echo, signals kept, so Ctrl+C and Ctrl+Z still work) while it
// waits for single keystrokes, and line (editing and echo on) while a line is
// typed. Whatever the mode, the terminal is put back as found on every way
// out: a normal exit, and every signal that ends the process by default and
// can be caught (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM,
// SIGXCPU, SIGABRT, the real-time signals ...), after which the process
// still ends by that signal; and around a suspension by SIGTSTP (on SIGCONT
// the mode it was in comes back). When standard input is not a terminal the
// modes are only remembered; the screen hooks still run.

namespace platform {

enum class TerminalMode { kAsFound, kKeys, kLine };

// Called by the console before every wait for input; cheap when the mode is
// already in effect. Installs the restoring handlers on first use.
void UseTerminalMode(TerminalMode mode);

// Called by a screen that asks the terminal questions: the number of rounds
// of answers (each ended by the device attributes) that the terminal still
// owes, 0 once none is. A fatal signal meanwhile waits a moment for them and
// drops them with all other unread input, so that none is left for the shell.
void SetTerminalAnswersOwed(int rounds);

}  // namespace platform
