// The harness itself, on small shell commands: what the end-to-end tests
// rely on it for.
#include <signal.h>

#include <gtest/gtest.h>

#include "process.h"
#include "program.h"
#include "same_bytes.h"

namespace test_support {
namespace {

// The input is 200000 bytes, more than a Linux pipe holds by default (65536), so RunCommand must
// write and read at the same time. If it wrote everything first, cat would block on its full
// output and neither side would move.
TEST(RunCommandTest, KeepsOutputAndErrorsApartAndFeedsTheInput) {
  const CommandResult r =
      RunCommand({"sh", "-c", "cat; echo err >&2; exit 3"}, {.input = std::string(200000, 'x')});
  EXPECT_EQ(r.status, ExitStatus::Code(3));
  EXPECT_EQ(r.out, std::string(200000, 'x'));
  EXPECT_EQ(r.err, "err\n");
}

TEST(RunCommandTest, RunsInTheDirectoryWithTheEnvironmentGiven) {
  ScratchDir dir;
  std::vector<std::string> env = TestEnvironment("vt100");
  SetVariable(env, "GREETING", "hello");
  // ${DISPLAY-none} gives none only where DISPLAY is unset, not where it is empty, so this also
  // checks that TestEnvironment leaves it out when given no display.
  const CommandResult r = RunCommand({"sh", "-c", "pwd; echo $TERM $GREETING ${DISPLAY-none}"},
                                     {.env = env, .directory = dir.path().string()});
  EXPECT_EQ(r.out, dir.path().string() + "\nvt100 hello none\n");
}

// The program exits without reading, and 1 MiB does not fit in a default pipe, so the harness
// meets a closed pipe while writing. SIGPIPE must not end the test.
TEST(RunCommandTest, SurvivesAProgramThatLeavesItsInputUnread) {
  const CommandResult r = RunCommand({"true"}, {.input = std::string(1 << 20, 'x')});
  EXPECT_EQ(r.status, ExitStatus::Code(0));
}

TEST(RunCommandTest, SaysWhenThereIsNoSuchProgram) {
  const CommandResult r = RunCommand({"/nonexistent/program"});
  EXPECT_EQ(r.status, ExitStatus::Code(127));
  EXPECT_EQ(r.err, "test harness: cannot run /nonexistent/program\n");
}

TEST(RunCommandTest, KillsAProgramThatOutlivesItsPatience) {
  const CommandResult r = RunCommand({"sleep", "30"}, {.patience = milliseconds(200)});
  EXPECT_FALSE(r.status.has_value());
  EXPECT_EQ(r.ShellStatus(), -1);
}

// ExpectNext allows nothing before the match, so any leftover of the screen clear or of the title,
// which ends at the bell, would fail it.
TEST(ProgramTest, TextDropsEscapesAndCarriageReturnsWhileOutputKeepsThem) {
  Program shell({.argv = {"sh", "-c", "printf '\\033[2J\\033]0;title\\007one\\r\\ntwo\\n'"}});
  EXPECT_TRUE(shell.ExpectNext("one\ntwo\n"));
  EXPECT_EQ(shell.WaitForExit(), ExitStatus::Code(0));
  EXPECT_NE(shell.output().find("\x1b[2J"), std::string::npos);
}

TEST(ProgramTest, TypedLinesReachTheProgramOnATerminal) {
  Program shell({.argv = {"sh", "-c", "read line; echo \"got $line\"; [ -t 0 ]"}});
  shell.Type("abc\n");
  EXPECT_TRUE(shell.Expect("got abc\n"));
  EXPECT_EQ(shell.WaitForExit(), ExitStatus::Code(0));
}

TEST(ProgramTest, PipesCarryInputAndBothOutputStreams) {
  Program shell(
      {.argv = {"sh", "-c", "cat; echo done >&2; [ ! -t 0 ]"}, .terminal = Terminal::kPipes});
  shell.Type("abc\n");
  // cat ends only at the end of its input; without this the shell would never reach echo.
  shell.CloseInput();
  EXPECT_EQ(shell.WaitForExit(), ExitStatus::Code(0));
  EXPECT_EQ(shell.text(), "abc\ndone\n");
}

TEST(ProgramTest, AJobStopsOnCtrlZAndEndsAsItsProgramDid) {
  Program job({.argv = {"sleep", "30"}, .as_job = true});
  ASSERT_NE(job.pid(), -1);
  job.Type("\x1a");
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!job.Stopped() && std::chrono::steady_clock::now() < deadline) job.Pump(milliseconds(10));
  EXPECT_TRUE(job.Stopped());
  // A stopped process acts on SIGINT only once it continues, so SIGCONT goes before Ctrl+C.
  job.SignalForeground(SIGCONT);
  job.Type("\x03");
  EXPECT_EQ(job.WaitForExit(), ExitStatus::Signal(SIGINT));
}

TEST(ProgramTest, TypedBytesNobodyReadAreLeftInTheTerminal) {
  Program shell({.argv = {"true"}});
  EXPECT_EQ(shell.WaitForExit(), ExitStatus::Code(0));
  shell.Type("left");
  EXPECT_EQ(shell.UnreadInput(), "left");
}

// Positions count from 0, so 2 against 9 in second place is byte 1.
TEST(SameBytesTest, SaysWhereTwoFilesPart) {
  EXPECT_TRUE(SameBytes({1, 2, 3}, {1, 2, 3}));
  EXPECT_EQ(std::string(SameBytes({1, 2, 3}, {1, 9, 3}).message()),
            "3 bytes against 3 expected; first differ at byte 1: 2 for 9");
  EXPECT_EQ(std::string(SameBytes({1, 2}, {1, 2, 3}).message()),
            "2 bytes against 3 expected; the same up to byte 2, where the shorter ends");
}

}  // namespace
}  // namespace test_support
