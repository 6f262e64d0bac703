/*
 * Keeps one status line on standard error by returning to the first column and erasing before each
 * redraw. drawn_ tells whether a line is on the screen, so Finish, which the destructor also runs,
 * does nothing when there is none.
 */
#include "plumbing/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace v10 {

ProgressBar::ProgressBar(std::string label, bool enabled)
    : label_(std::move(label)), enabled_(enabled) {}

ProgressBar::~ProgressBar() {
  Finish();
}

bool ProgressBar::StderrIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

void ProgressBar::Update(double fraction, std::string_view note) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first draw and a fraction of 1 or more skip the 100 ms wait.
  if (drawn_ && fraction < 1 && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  constexpr int kWidth = 30;
  const double f = std::clamp(fraction, 0.0, 1.0);
  const int filled = static_cast<int>(f * kWidth);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(kWidth, ' ');
  std::fprintf(stderr, "\r\033[K%s [%s] %3d%% %.*s", label_.c_str(), bar.c_str(),
               static_cast<int>(f * 100), static_cast<int>(note.size()), note.data());
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::Finish() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace v10
