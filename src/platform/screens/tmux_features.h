#pragma once
// Asking tmux itself whether the terminal outside draws direct colours.
//
// tmux answers neither the terminal's description (XTGETTCAP) nor a colour
// read back, so from inside it only its own server can tell: the features
// it keeps for its client (`tmux display-message -p
// '#{client_termfeatures}'`), where RGB means direct colours, whether the
// terminal's description says so or its configuration adds them
// (terminal-features, or Tc in terminal-overrides). The server is the one
// TMUX names, so it is asked only where TMUX is set.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

namespace platform::screens {

// The longest answer read: the features are a short list.
inline constexpr std::size_t kMostTmuxAnswer = 4096;

// Whether tmux's comma-separated list of features names RGB.
bool FeaturesHaveRgb(std::string_view features);

// One run of tmux display-message, started at once with fixed arguments
// (no shell), standard input and error /dev/null, its output read through
// a pipe; the environment is the demo's, so TMUX names the server.
class TmuxFeaturesQuestion {
 public:
  TmuxFeaturesQuestion();
  // Ends and reaps a tmux still running.
  ~TmuxFeaturesQuestion();
  TmuxFeaturesQuestion(const TmuxFeaturesQuestion&) = delete;
  TmuxFeaturesQuestion& operator=(const TmuxFeaturesQuestion&) = delete;

  bool started() const { return pid_ > 0; }
  // What tmux printed by the deadline (at most kMostTmuxAnswer bytes),
  // empty if it did not start, failed or was late; then it is ended and
  // reaped.
  std::string Answer(std::chrono::steady_clock::time_point deadline);

 private:
  void End();
  pid_t pid_ = -1;
  int out_ = -1;  // the reading end of its output
};

}  // namespace platform::screens
