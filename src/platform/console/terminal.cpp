#include "platform/console/terminal.h"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/console/screen_hooks.h"

namespace platform {
namespace {

// Everything below is read by the signal handlers. The main code changes it
// only with the handled signals blocked, so a handler never sees it half
// written.
struct TerminalState {
  bool probed = false;
  bool is_terminal = false;
  bool handlers_installed = false;
  termios found{};  // the terminal's own settings
  termios keys{};
  termios line{};
  volatile sig_atomic_t wanted = static_cast<int>(TerminalMode::kAsFound);
  volatile sig_atomic_t applied = static_cast<int>(TerminalMode::kAsFound);
  volatile sig_atomic_t screen_left = 0;   // the screen's leave hook ran; reenter owed
  volatile sig_atomic_t suspending = 0;    // inside the SIGTSTP handler
  volatile sig_atomic_t answers_owed = 0;  // rounds of questions not yet answered
  void (*volatile leave_hook)() = nullptr;
  void (*volatile reenter_hook)() = nullptr;
};
TerminalState state;

bool InForeground() {
  return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

// Every signal that ends the process by default and can be caught: those a
// person or the system sends in normal use (an interrupt, a shell closing,
// output into a closed pipe, timers and limits, a user's own), the faults
// (which a sanitizer may have taken over: its handler stays), and the
// real-time signals, added at run time.
constexpr int kFatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM,   SIGUSR1, SIGUSR2,
                                 SIGALRM, SIGXCPU, SIGXFSZ,   SIGVTALRM, SIGPROF, SIGPIPE,
                                 SIGIO,   SIGPWR,  SIGSTKFLT, SIGABRT,   SIGSEGV, SIGBUS,
                                 SIGFPE,  SIGILL,  SIGTRAP,   SIGSYS};

void AddFatalSignals(sigset_t& set) {
  for (int s : kFatalSignals) sigaddset(&set, s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
}

// How long a fatal signal waits for answers the terminal still owes: as long
// as a screen waits for them when it asks.
constexpr long kOwedAnswersPatienceMs = 100;

long MillisecondsSince(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Signal-safe. Reads and drops what comes until the terminal has sent the
// device attributes that end each owed round of answers (terminals answer in
// order), or the patience runs out; then drops whatever is still unread, so
// that no answer reaches the shell after the process ends. Runs while the
// terminal still has echo off.
void DiscardOwedAnswers() {
  if (!state.is_terminal || state.answers_owed <= 0 || !InForeground()) return;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  int rounds_left = state.answers_owed;
  int step = 0;  // how far into ESC [ ? ... c
  while (rounds_left > 0) {
    const long left = kOwedAnswersPatienceMs - MillisecondsSince(start);
    if (left <= 0) break;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char bytes[256];
    const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      const char c = bytes[i];
      if (c == '\x1b') {
        step = 1;
      } else if (step == 1) {
        step = c == '[' ? 2 : 0;
      } else if (step == 2) {
        step = c == '?' ? 3 : 0;
      } else if (step == 3) {
        if (c == 'c') --rounds_left;
        if (!((c >= '0' && c <= '9') || c == ';')) step = 0;
      }
    }
  }
  tcflush(STDIN_FILENO, TCIFLUSH);
  state.answers_owed = 0;
}

void DeriveModes() {
  state.keys = state.found;
  // Single keystrokes without echo; Ctrl+S and Ctrl+V become keys too, but
  // Ctrl+C, Ctrl+\ and Ctrl+Z keep sending their signals.
  state.keys.c_lflag &= ~(ICANON | ECHO | IEXTEN);
  state.keys.c_lflag |= ISIG;
  state.keys.c_iflag &= ~IXON;
  state.keys.c_cc[VMIN] = 1;
  state.keys.c_cc[VTIME] = 0;
  state.line = state.found;
  state.line.c_lflag |= ICANON | ECHO | ECHOE | ISIG;
}

const termios& SettingsOf(int mode) {
  switch (static_cast<TerminalMode>(mode)) {
    case TerminalMode::kKeys:
      return state.keys;
    case TerminalMode::kLine:
      return state.line;
    case TerminalMode::kAsFound:
      break;
  }
  return state.found;
}

// Signal-safe. A process in the background may still put the terminal back:
// SIGTTOU is held off for the one call.
void SetSettingsFromHandler(const termios& settings) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetattr(STDIN_FILENO, TCSANOW, &settings);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Signal-safe: undoes the screen's changes and the console's mode.
void LeaveTerminal() {
  if (!state.screen_left && state.leave_hook != nullptr) {
    state.leave_hook();
    state.screen_left = 1;
  }
  if (state.is_terminal && state.applied != static_cast<int>(TerminalMode::kAsFound))
    SetSettingsFromHandler(state.found);
  state.applied = static_cast<int>(TerminalMode::kAsFound);
}

// Signal-safe: after a continue, brings back the mode and the screen. In the
// background nothing is touched; the console catches up at its next wait for
// input, which stops the process until it is in the foreground again.
void ResumeTerminal() {
  if (state.is_terminal) {
    if (!InForeground()) return;
    // While the terminal holds its own settings, they may have been changed
    // (stty) during the stop: take them as found again.
    if (state.applied == static_cast<int>(TerminalMode::kAsFound)) {
      tcgetattr(STDIN_FILENO, &state.found);
      DeriveModes();
    }
    if (state.wanted != static_cast<int>(TerminalMode::kAsFound))
      SetSettingsFromHandler(SettingsOf(state.wanted));
    state.applied = state.wanted;
  }
  if (state.screen_left && state.reenter_hook != nullptr) state.reenter_hook();
  state.screen_left = 0;
}

void RaiseWithDefault(int signal_number) {
  std::signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  std::raise(signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

void OnFatalSignal(int signal_number) {
  if (state.leave_hook != nullptr && !state.screen_left) {
    state.leave_hook();
    state.screen_left = 1;
  }
  DiscardOwedAnswers();
  LeaveTerminal();
  // Ends the process by the same signal, so the caller sees the usual status.
  RaiseWithDefault(signal_number);
}

void InstallHandler(int signal_number, void (*handler)(int));

void OnSuspend(int signal_number) {
  const int saved_errno = errno;
  state.suspending = 1;
  LeaveTerminal();
  RaiseWithDefault(signal_number);  // stops here until SIGCONT
  InstallHandler(SIGTSTP, OnSuspend);
  ResumeTerminal();
  state.suspending = 0;
  errno = saved_errno;
}

// Also after a stop that no handler saw (SIGSTOP, SIGTTIN, SIGTTOU).
void OnContinue(int) {
  if (state.suspending) return;  // OnSuspend resumes itself
  const int saved_errno = errno;
  ResumeTerminal();
  errno = saved_errno;
}

sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  AddFatalSignals(set);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  return set;
}

void InstallHandler(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  action.sa_mask = HandledSignals();
  // The continue that ends a suspension must reach OnContinue while OnSuspend
  // still runs, so OnContinue sees the suspension and leaves it alone.
  if (signal_number == SIGTSTP) sigdelset(&action.sa_mask, SIGCONT);
  sigaction(signal_number, &action, nullptr);
}

// A signal that was ignored when the program started (nohup, a background
// job without job control) stays ignored, and one that already has a handler
// (a sanitizer's, for the faults) keeps it.
void InstallUnlessIgnored(int signal_number, void (*handler)(int)) {
  struct sigaction current {};
  if (sigaction(signal_number, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
  InstallHandler(signal_number, handler);
}

// Whatever is still buffered goes out before the screen's hook writes.
void RestoreAtExit() {
  std::fflush(stdout);
  LeaveTerminal();
}

// Holds the handled signals off while the state changes.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = HandledSignals();
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

void EnsureInstalled() {
  if (!state.probed) {
    state.probed = true;
    state.is_terminal = isatty(STDIN_FILENO) == 1;
  }
  if (state.handlers_installed) return;
  state.handlers_installed = true;
  std::atexit(RestoreAtExit);
  for (int s : kFatalSignals) InstallUnlessIgnored(s, OnFatalSignal);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) InstallUnlessIgnored(s, OnFatalSignal);
  InstallUnlessIgnored(SIGTSTP, OnSuspend);
  InstallHandler(SIGCONT, OnContinue);
}

}  // namespace

void UseTerminalMode(TerminalMode mode) {
  const int wanted = static_cast<int>(mode);
  if (state.handlers_installed && state.wanted == wanted && state.applied == wanted &&
      !state.screen_left)
    return;
  SignalsHeld held;
  EnsureInstalled();
  state.wanted = wanted;
  if (state.is_terminal && state.applied != wanted) {
    if (state.applied == static_cast<int>(TerminalMode::kAsFound)) {
      if (tcgetattr(STDIN_FILENO, &state.found) != 0) {
        state.is_terminal = false;  // not a terminal after all
        return;
      }
      DeriveModes();
    }
    // From the background this stops the process (SIGTTOU) until it is in the
    // foreground, as a job that wants the terminal should.
    while (tcsetattr(STDIN_FILENO, TCSANOW, &SettingsOf(wanted)) != 0 && errno == EINTR) {
    }
  }
  state.applied = wanted;
  if (state.screen_left && state.reenter_hook != nullptr) state.reenter_hook();
  state.screen_left = 0;
}

void SetTerminalAnswersOwed(int rounds) {
  state.answers_owed = rounds > 0 ? rounds : 0;
}

void SetTerminalScreenHooks(void (*leave)(), void (*reenter)()) {
  SignalsHeld held;
  EnsureInstalled();
  state.leave_hook = leave;
  state.reenter_hook = reenter;
  state.screen_left = 0;
}

}  // namespace platform
