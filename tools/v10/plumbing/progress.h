#pragma once
// A one-line progress bar on standard error, drawn only when standard error
// is a terminal: redirected output stays free of carriage returns.
#include <chrono>
#include <string>
#include <string_view>

namespace v10 {

class ProgressBar {
 public:
  // `label` starts the line; `enabled` false makes every call do nothing.
  ProgressBar(std::string label, bool enabled);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // fraction 0..1; `note` follows the bar ("90/180 frames"). Redrawn at
  // most ten times a second.
  void Update(double fraction, std::string_view note = {});
  // Clears the line, so that what follows starts on a clean one.
  void Finish();

  static bool StderrIsTerminal();

 private:
  std::string label_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace v10
