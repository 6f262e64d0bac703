#pragma once
// The display's vertical retrace, kept on the steady clock.
//
// The 320 x 240 mode refreshes 25 175 000 / (800 x 525) times a second, at
// 59.94 Hz: one retrace every 84/5035 s, about 16.683 ms, whatever the host
// display does. Retraces fall on absolute times counted from the moment the
// screen opened, so no drift builds up however long the run. A flip that comes
// less than a period late returns at once and the next one is back on time; a
// flip that comes later still starts a new count from its own time, so the
// frames it missed are not rushed through afterwards.
#include <chrono>
#include <cstdint>

namespace platform::screens {

using RetraceClock = std::chrono::steady_clock;
using RetraceTime = RetraceClock::time_point;

// 1007 retraces take exactly 16.8 s (84/5035 s = 16.8 s / 1007).
inline constexpr std::int64_t kRetracesPerCycle = 1007;
inline constexpr std::chrono::nanoseconds kRetraceCycle{16'800'000'000};
// The period rounded down to whole nanoseconds; 16.683217 ms.
inline constexpr std::chrono::nanoseconds kRetracePeriod = kRetraceCycle / kRetracesPerCycle;

// When the retraces fall. Pure arithmetic on the times handed in.
class RetraceSchedule {
 public:
  // The first retrace comes one period after start.
  void Start(RetraceTime start);

  // The retrace that a flip made at `now` waits for; the schedule then moves
  // past it. The result lies before `now` when the flip is late by less than a
  // period, and is `now` itself when the flip is later than that (the count
  // then starts again from `now`).
  RetraceTime Next(RetraceTime now);

 private:
  RetraceTime TimeOf(std::int64_t retrace) const;

  RetraceTime origin_{};
  std::int64_t count_ = 0;  // retraces since origin_, kept below one cycle
};

// What a pacer reads the time from and sleeps on. The real one is the steady
// clock with clock_nanosleep; tests hand in their own.
struct WaitClock {
  RetraceTime (*now)();
  // Sleeps until about `until`; may return early (a signal), never much late.
  void (*sleep_until)(RetraceTime until);
};

WaitClock SteadyWaitClock();

// Waits for retraces. Every screen's present() ends on one of these.
class Pacer {
 public:
  explicit Pacer(WaitClock clock = SteadyWaitClock()) : clock_(clock) {}

  // Called when the screen opens.
  void Start();

  // The time of the retrace the current flip returns at. Call once per flip.
  RetraceTime ScheduleNext();

  // Sleeps until `deadline` on the clock itself, never spinning: an absolute
  // sleep on the monotonic clock with the thread's timer slack at its least
  // wakes within some tens of microseconds of it. A sleep cut short (a
  // signal) sleeps again.
  void WaitUntil(RetraceTime deadline);

  // ScheduleNext, then WaitUntil it: returns at the next retrace.
  void WaitForRetrace() { WaitUntil(ScheduleNext()); }

  RetraceTime Now() const { return clock_.now(); }

 private:
  WaitClock clock_;
  RetraceSchedule schedule_;
};

}  // namespace platform::screens
