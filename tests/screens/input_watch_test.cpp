// Standard input watched by a thread while a frame loop runs: a look without
// waiting sees a key once the watcher has seen it, and a key is never lost or
// seen twice. A pseudo-terminal stands in for the keyboard on standard input.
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
    dup2(saved_stdin_, STDIN_FILENO);
    close(saved_stdin_);
    close(slave_);
    if (master_ >= 0) close(master_);
  }
  void Type(const char* bytes) { ASSERT_GT(write(master_, bytes, std::strlen(bytes)), 0); }
  // Looks once a "frame" (a millisecond here) for up to five seconds.
  static bool LooksSeeInput() {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      if (InputWaiting()) return true;
      std::this_thread::sleep_for(milliseconds(1));
    }
    return false;
  }

  int saved_stdin_ = -1, master_ = -1, slave_ = -1;
};

TEST_F(InputWatchTest, KeysAreSeenOneAfterAnotherAndNoneTwice) {
  StartWatchingInput();
  EXPECT_FALSE(InputWaiting());
  Type("a");
  ASSERT_TRUE(LooksSeeInput());
  EXPECT_EQ(NextInputByte(0), 'a');
  EXPECT_FALSE(InputWaiting());
  EXPECT_EQ(NextInputByte(0), kNoInputYet);
  Type("bc");
  ASSERT_TRUE(LooksSeeInput());
  EXPECT_EQ(NextInputByte(0), 'b');
  // The byte left over is seen again, though the watcher said so only once.
  ASSERT_TRUE(LooksSeeInput());
  EXPECT_EQ(NextInputByte(0), 'c');
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_FALSE(InputWaiting());
}

TEST_F(InputWatchTest, AKeyTypedBeforeTheWatchStartsIsSeen) {
  Type("k");
  std::this_thread::sleep_for(milliseconds(20));
  StartWatchingInput();
  ASSERT_TRUE(LooksSeeInput());
  EXPECT_EQ(NextInputByte(0), 'k');
}

TEST_F(InputWatchTest, TheEndOfInputIsSeen) {
  StartWatchingInput();
  close(master_);
  master_ = -1;
  ASSERT_TRUE(LooksSeeInput());
  EXPECT_EQ(NextInputByte(0), kInputEnded);
}

TEST_F(InputWatchTest, WaitsAndBytesHandedBackAreAsWithoutTheWatch) {
  StartWatchingInput();
  UnreadInput("z");
  EXPECT_TRUE(InputWaiting());
  EXPECT_EQ(NextInputByte(0), 'z');
  std::thread typist([this] {
    std::this_thread::sleep_for(milliseconds(30));
    Type("w");
  });
  EXPECT_EQ(NextInputByte(5000), 'w');
  typist.join();
}

TEST_F(InputWatchTest, StopsWhileItWaitsForALookAndStartsAgain) {
  StartWatchingInput();
  Type("s");
  std::this_thread::sleep_for(milliseconds(20));  // the watcher has seen it
  StopWatchingInput();
  StartWatchingInput();
  ASSERT_TRUE(LooksSeeInput());
  EXPECT_EQ(NextInputByte(0), 's');
  StopWatchingInput();
  // Without the watch every look asks the kernel.
  Type("t");
  ASSERT_TRUE(LooksSeeInput());
  EXPECT_EQ(NextInputByte(0), 't');
}

}  // namespace
}  // namespace platform
