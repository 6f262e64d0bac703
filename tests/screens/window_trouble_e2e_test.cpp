// The real demo's window when its X server gets into trouble: a server that
// stops answering must not hold up the keys typed in the terminal, and a
// server that goes away ends the spin with one clear line and status 1.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "demo_words.h"
#include "process.h"
#include "program.h"
#include "x_server.h"

namespace screens_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test_support::ExitStatus;
using test_support::Program;
using Clock = std::chrono::steady_clock;

const std::string kStartPrompt = test_support::Words(demo_texts::kStartPrompt);

class WindowTroubleTest : public ::testing::Test {
 protected:
  // An X server of our own, so that the test can stop and kill it. Xvfb
  // picks a display no other server has, whatever runs beside this test.
  void SetUp() override {
    server_ = std::make_unique<test_support::XServer>(1024, 768);
    ASSERT_TRUE(server_->ok()) << server_->error();
    display_ = server_->display();
  }

  // The demo on a pseudo-terminal with the window on our server, spinning.
  void StartDemo() {
    std::vector<std::string> env = test_support::TestEnvironment("dumb", display_);
    // The X client libraries keep a few allocations to the end of the
    // process, out of the demo's reach; under the address sanitizer the leak
    // check is off for them.
    test_support::SetVariable(env, "ASAN_OPTIONS", "detect_leaks=0");
    demo_ = std::make_unique<Program>(test_support::ProgramOptions{
        .argv = {LUMITRAX_BINARY},
        .env = env,
        .directory = LUMITRAX_OBJECTS_DIR,
    });
    ASSERT_TRUE(demo_->ok());
    ASSERT_TRUE(demo_->Expect(test_support::Words(demo_texts::kNamePrompt)));
    demo_->Type("torus.v10\r");
    ASSERT_TRUE(demo_->Expect(kStartPrompt));
    demo_->Type(" ");
    const test_support::CommandResult found = test_support::RunCommand(
        {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^LUMITRAX$"},
        {.env = test_support::TestEnvironment("dumb", display_), .patience = seconds(10)});
    ASSERT_EQ(found.ShellStatus(), 0) << "no window; the demo said:\n" << demo_->text();
    std::this_thread::sleep_for(milliseconds(200));  // a few pictures
    ASSERT_TRUE(demo_->Running()) << demo_->text();
  }

  std::string display_;
  std::unique_ptr<test_support::XServer> server_;
  std::unique_ptr<Program> demo_;
};

TEST_F(WindowTroubleTest, AKeyInTheTerminalEndsTheSpinWhileTheServerDoesNotAnswer) {
  StartDemo();
  kill(server_->pid(), SIGSTOP);
  std::this_thread::sleep_for(milliseconds(300));
  const auto typed = Clock::now();
  demo_->Type("q");
  EXPECT_EQ(demo_->WaitForExit(seconds(5)), ExitStatus::Code(0));
  // The window is left behind after half a second of patience.
  EXPECT_LT(Clock::now() - typed, seconds(2));
  EXPECT_TRUE(demo_->Expect(test_support::ClosingLines()));
}

TEST_F(WindowTroubleTest, AServerThatGoesAwayEndsTheSpinWithOneLineAndStatusOne) {
  StartDemo();
  kill(server_->pid(), SIGKILL);
  EXPECT_EQ(demo_->WaitForExit(seconds(5)), ExitStatus::Code(1));
  // On the terminal, the error and the closing lines as after a key.
  const std::string& text = demo_->text();
  const std::size_t prompt = text.find(kStartPrompt);
  ASSERT_NE(prompt, std::string::npos);
  const std::string after = text.substr(prompt + kStartPrompt.size());
  std::string expected = "\n\nlumitrax: lost the connection to the X server on ";
  expected += display_;
  expected += "; the window is gone\n";
  expected += test_support::ClosingLines();
  EXPECT_EQ(after, expected);
}

TEST_F(WindowTroubleTest, AServerThatDoesNotAnswerAtTheStartLeavesTheDemoTheTerminal) {
  kill(server_->pid(), SIGSTOP);
  std::vector<std::string> env = test_support::TestEnvironment("xterm-256color", display_);
  test_support::SetVariable(env, "ASAN_OPTIONS", "detect_leaks=0");
  demo_ = std::make_unique<Program>(test_support::ProgramOptions{
      .argv = {LUMITRAX_BINARY},
      .env = env,
      .directory = LUMITRAX_OBJECTS_DIR,
  });
  ASSERT_TRUE(demo_->Expect(test_support::Words(demo_texts::kNamePrompt)));
  demo_->Type("torus.v10\r");
  ASSERT_TRUE(demo_->Expect(kStartPrompt));
  const std::size_t prompt = demo_->output().size();
  demo_->Type(" ");
  // Three seconds of patience with the server, then pictures in the terminal.
  EXPECT_NE(demo_->ReadUntil("\x1b[?2026h", prompt, seconds(8)), std::string::npos);
  demo_->Type("q");
  EXPECT_EQ(demo_->WaitForExit(seconds(5)), ExitStatus::Code(0));
}

}  // namespace
}  // namespace screens_test
