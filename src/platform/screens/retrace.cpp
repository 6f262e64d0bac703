#include "platform/screens/retrace.h"

#include <sys/prctl.h>
#include <time.h>

namespace platform::screens {

void RetraceSchedule::Start(RetraceTime start) {
  origin_ = start;
  count_ = 0;
}

RetraceTime RetraceSchedule::TimeOf(std::int64_t retrace) const {
  // Exact to the nanosecond from the origin: no rounding error accumulates.
  return origin_ + kRetraceCycle * retrace / kRetracesPerCycle;
}

RetraceTime RetraceSchedule::Next(RetraceTime now) {
  ++count_;
  if (count_ == kRetracesPerCycle) {  // keeps the products small on long runs
    origin_ += kRetraceCycle;
    count_ = 0;
  }
  const RetraceTime due = TimeOf(count_);
  if (now - due > kRetracePeriod) {
    Start(now);
    return now;
  }
  return due;
}

namespace {

RetraceTime SteadyNow() {
  return RetraceClock::now();
}

// The steady clock is CLOCK_MONOTONIC; sleeping to an absolute time on it
// cannot oversleep by the time it takes to compute a relative one. The
// kernel may otherwise let a sleeping thread's timer run up to 50 us late to
// group wake-ups; the thread that waits for retraces asks for the least.
void SleepOnMonotonicClock(RetraceTime until) {
  thread_local const bool exact_timers = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
  (void)exact_timers;
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
  if (since_epoch <= 0) return;
  timespec deadline{};
  deadline.tv_sec = static_cast<time_t>(since_epoch / 1'000'000'000);
  deadline.tv_nsec = static_cast<long>(since_epoch % 1'000'000'000);
  // An interrupting signal just returns; the caller looks at the clock again.
  (void)clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
}

}  // namespace

WaitClock SteadyWaitClock() {
  return WaitClock{SteadyNow, SleepOnMonotonicClock};
}

void Pacer::Start() {
  schedule_.Start(clock_.now());
}

RetraceTime Pacer::ScheduleNext() {
  return schedule_.Next(clock_.now());
}

void Pacer::WaitUntil(RetraceTime deadline) {
  while (clock_.now() < deadline) clock_.sleep_until(deadline);
}

}  // namespace platform::screens
