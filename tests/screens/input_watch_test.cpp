// The retrace sleep that watches standard input: a pseudo-terminal stands in
// for the keyboard on standard input for each case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/console/input.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class InputWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_stdin_ = dup(STDIN_FILENO);
    // Bytes are readable one by one, as the demo sets its terminal for keys.
    termios raw{};
    cfmakeraw(&raw);
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, &raw, nullptr), 0);
    ASSERT_EQ(dup2(slave_, STDIN_FILENO), STDIN_FILENO);
  }
  void TearDown() override {
    StopWatchingInput();
    Drain();
    dup2(saved_stdin_, STDIN_FILENO);
    close(saved_stdin_);
    close(slave_);
    close(master_);
  }
  void Type(const char* bytes) { ASSERT_GT(write(master_, bytes, std::strlen(bytes)), 0); }
  // Takes what the cases left, so that none sees another's bytes.
  void Drain() {
    char byte = 0;
    while (InputWaiting() && NextInputBytes(&byte, 1, 0) == 1) {
    }
  }
  // Sleeps to `deadline` as the pacer does.
  static void SleepUntil(Clock::time_point deadline) {
    while (Clock::now() < deadline)
      if (!WaitForInputUntil(deadline)) std::this_thread::sleep_until(deadline);
  }

  int saved_stdin_ = -1, master_ = -1, slave_ = -1;
};

TEST_F(InputWatchTest, WithoutWatchingTheCallerSleepsItsOwnWay) {
  EXPECT_FALSE(WaitForInputUntil(Clock::now() + milliseconds(50)));
}

TEST_F(InputWatchTest, AQuietSleepAnswersTheOneLookAfterIt) {
  StartWatchingInput();
  SleepUntil(Clock::now() + milliseconds(20));
  // A key typed after the sleep is not seen by the look it answers, only by
  // the next look, which asks the kernel.
  Type("q");
  EXPECT_FALSE(InputWaiting());
  EXPECT_TRUE(InputWaiting());
  EXPECT_EQ(NextInputByte(0), 'q');
}

TEST_F(InputWatchTest, AKeyEndsTheSleepEarlyAndTheRestIsSleptPlainly) {
  StartWatchingInput();
  std::thread typist([this] {
    std::this_thread::sleep_for(milliseconds(20));
    Type("x");
  });
  const auto start = Clock::now();
  EXPECT_TRUE(WaitForInputUntil(start + milliseconds(5000)));
  typist.join();
  EXPECT_LT(Clock::now() - start, milliseconds(4000)) << "the key did not end the sleep";
  // The key stays waiting: the sleeps up to the deadline are the caller's.
  EXPECT_FALSE(WaitForInputUntil(Clock::now() + milliseconds(20)));
  EXPECT_TRUE(InputWaiting());
  EXPECT_EQ(NextInputByte(0), 'x');
}

TEST_F(InputWatchTest, TheEndOfInputEndsTheSleepToo) {
  StartWatchingInput();
  close(master_);
  master_ = open("/dev/null", O_WRONLY);  // the other end has gone
  const auto start = Clock::now();
  EXPECT_TRUE(WaitForInputUntil(start + milliseconds(5000)));
  EXPECT_LT(Clock::now() - start, milliseconds(4000));
  EXPECT_TRUE(InputWaiting());
  EXPECT_EQ(NextInputByte(0), kInputEnded);
}

TEST_F(InputWatchTest, AFileOnStandardInputIsNotWatched) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(dup2(fileno(file), STDIN_FILENO), STDIN_FILENO);
  StartWatchingInput();
  EXPECT_FALSE(WaitForInputUntil(Clock::now() + milliseconds(50)));
  std::fclose(file);
}

}  // namespace
}  // namespace platform
