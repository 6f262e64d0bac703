// The retrace schedule and the pacer's waiting, on times handed in and a
// clock that only records: nothing here sleeps.
#include "platform/screens/retrace.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::screens {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Checks when retraces fall due and how the pacer waits for them. The schedule tests hand made-up
// times around kStart to Next and compare its answers, to the nanosecond, with a grid counted from
// Start. The pacer tests run a Pacer on FakeClock, setting its static state beforehand and reading
// it afterwards, so the fixture resets it ahead of each test. The expected times are multiples of
// 16.8 s / 1007, rounded down.
const RetraceTime kStart = RetraceTime{} + seconds(1000);

TEST(RetracePeriod, IsTheModesDotClockOverItsFrame) {
  // 25.175 MHz over 800 x 525 dots: 16 683 217.47 ns.
  EXPECT_EQ(kRetracePeriod, nanoseconds(16'683'217));
  // In whole numbers both sides are 422 940 000 s (16.8 s x 25 175 000 and 420 000 s x 1007), so
  // no rounding can hide an inexact cycle.
  EXPECT_EQ(kRetraceCycle * 25'175'000, seconds(800 * 525) * kRetracesPerCycle);
}

TEST(RetraceSchedule, FirstRetraceIsOnePeriodAfterTheStart) {
  RetraceSchedule schedule;
  schedule.Start(kStart);
  EXPECT_EQ(schedule.Next(kStart), kStart + nanoseconds(16'683'217));
  EXPECT_EQ(schedule.Next(kStart), kStart + nanoseconds(33'366'434));
}

// Adding up the rounded period would lose 481 ns a cycle (16 800 000 000 - 1007 x 16 683 217), or
// 4810 ns by the end of this run.
TEST(RetraceSchedule, NoDriftOverLongRuns) {
  RetraceSchedule schedule;
  schedule.Start(kStart);
  RetraceTime last{};
  // Flips that always come just before their retrace, for ten cycles and one
  // more retrace: 10 x 16.8 s, then one period.
  for (int i = 0; i < 10 * 1007 + 1; ++i) {
    const RetraceTime due = schedule.Next(last);
    EXPECT_GT(due, last);
    last = due;
  }
  EXPECT_EQ(last, kStart + seconds(168) + nanoseconds(16'683'217));
}

TEST(RetraceSchedule, TimesStayExactWithinACycle) {
  RetraceSchedule schedule;
  schedule.Start(kStart);
  RetraceTime due{};
  // Summing 500 rounded periods would give 8 341 608 500 ns, 238 ns short of the exact time.
  for (int i = 0; i < 500; ++i) due = schedule.Next(kStart);
  // 500 x 16 800 000 000 / 1007 ns, rounded down once, not 500 times.
  EXPECT_EQ(due, kStart + nanoseconds(8'341'608'738));
}

TEST(RetraceSchedule, SlightlyLateFlipReturnsAtOnceAndTheNextIsOnTime) {
  RetraceSchedule schedule;
  schedule.Start(kStart);
  const RetraceTime first = kStart + kRetracePeriod;
  // At 26.68 ms the flip is less than a period late, so the retrace at 16.68 ms is still handed
  // out, then the one at 33.37 ms, which lies ahead.
  const RetraceTime late = first + milliseconds(10);
  EXPECT_EQ(schedule.Next(late), first) << "already past: no wait";
  EXPECT_EQ(schedule.Next(late), kStart + nanoseconds(33'366'434)) << "back on the grid";
}

TEST(RetraceSchedule, FarBehindStartsAFreshCountInsteadOfRushing) {
  RetraceSchedule schedule;
  schedule.Start(kStart);
  const RetraceTime stalled = kStart + milliseconds(100);  // six retraces missed
  // The retrace at 16.68 ms is over 83 ms gone, more than a period, so the late time itself is
  // returned and becomes the new origin.
  EXPECT_EQ(schedule.Next(stalled), stalled);
  EXPECT_EQ(schedule.Next(stalled), stalled + kRetracePeriod);
  EXPECT_EQ(schedule.Next(stalled), stalled + nanoseconds(33'366'434));
}

TEST(RetraceSchedule, LateByExactlyOnePeriodStillKeepsTheGrid) {
  RetraceSchedule schedule;
  schedule.Start(kStart);
  const RetraceTime first = kStart + kRetracePeriod;
  // The limit belongs to the grid: the count restarts only when the lateness exceeds one period.
  EXPECT_EQ(schedule.Next(first + kRetracePeriod), first);
}

TEST(RetraceSchedule, StartingAgainRestartsTheCount) {
  RetraceSchedule schedule;
  schedule.Start(kStart);
  schedule.Next(kStart);
  schedule.Next(kStart);
  const RetraceTime again = kStart + seconds(5);
  // Start has to drop the old origin and the two retraces handed out. If it kept them, the next
  // would fall near 50 ms, so far behind that Next would return `again` itself.
  schedule.Start(again);
  EXPECT_EQ(schedule.Next(again), again + kRetracePeriod);
}

// A clock that moves only when slept on, or a little on every reading.
struct FakeClock {
  static inline RetraceTime now;
  static inline nanoseconds step_per_reading{};
  static inline nanoseconds oversleep{};
  static inline bool woken_early_once = false;
  static inline std::vector<RetraceTime> sleeps;
  static inline int readings = 0;

  static void Reset(RetraceTime start) {
    now = start;
    step_per_reading = nanoseconds(1000);
    oversleep = nanoseconds::zero();
    woken_early_once = false;
    sleeps.clear();
    readings = 0;
  }
  static RetraceTime Now() {
    ++readings;
    now += step_per_reading;
    return now;
  }
  static void SleepUntil(RetraceTime until) {
    sleeps.push_back(until);
    if (woken_early_once) {  // a signal: back halfway
      woken_early_once = false;
      now += (until - now) / 2;
      return;
    }
    if (until > now) now = until + oversleep;
  }
  static WaitClock Clock() { return WaitClock{Now, SleepUntil}; }
};

class PacerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeClock::Reset(kStart);
    // The count starts at kStart exactly; after that every reading moves on.
    FakeClock::step_per_reading = nanoseconds::zero();
    pacer_.Start();
    FakeClock::step_per_reading = microseconds(1);
    FakeClock::readings = 0;
  }
  Pacer pacer_{FakeClock::Clock()};
};

// A waiting loop that polls the clock costs a core's time for nothing: the
// pacer reads the clock once before and once after each sleep, no more.
TEST_F(PacerTest, SleepsToTheRetraceItselfWithoutSpinning) {
  const RetraceTime retrace = pacer_.ScheduleNext();
  FakeClock::readings = 0;
  pacer_.WaitUntil(retrace);
  ASSERT_EQ(FakeClock::sleeps.size(), 1u);
  EXPECT_EQ(FakeClock::sleeps[0], retrace);
  EXPECT_GE(FakeClock::now, retrace);
  EXPECT_LE(FakeClock::readings, 2) << "polled the clock instead of sleeping";
}

TEST_F(PacerTest, AnInterruptedSleepSleepsAgain) {
  FakeClock::woken_early_once = true;
  const RetraceTime retrace = pacer_.ScheduleNext();
  pacer_.WaitUntil(retrace);
  ASSERT_EQ(FakeClock::sleeps.size(), 2u);
  EXPECT_EQ(FakeClock::sleeps[1], retrace);
  EXPECT_GE(FakeClock::now, retrace);
}

TEST_F(PacerTest, AnOversleepDoesNotShiftTheRetracesAfterIt) {
  FakeClock::oversleep = milliseconds(3);
  pacer_.WaitForRetrace();
  EXPECT_GE(FakeClock::now, kStart + kRetracePeriod + milliseconds(3));
  FakeClock::oversleep = nanoseconds::zero();
  pacer_.WaitForRetrace();
  EXPECT_GE(FakeClock::now, kStart + nanoseconds(33'366'434));
  EXPECT_LT(FakeClock::now, kStart + nanoseconds(33'366'434) + microseconds(3));
}

TEST_F(PacerTest, NoSleepWhenTheRetraceHasPassed) {
  // 3.3 ms past the first retrace, still within a period, so the grid holds and the wait returns
  // at once.
  FakeClock::now += milliseconds(20);
  pacer_.WaitForRetrace();
  EXPECT_TRUE(FakeClock::sleeps.empty());
}

}  // namespace
}  // namespace platform::screens
