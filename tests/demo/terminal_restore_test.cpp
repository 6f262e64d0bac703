// The terminal is put back as found however the demo ends, and around a
// suspension: its settings, and after pictures the main screen and the
// cursor.
#include <signal.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <tuple>

#include "demo_fixture.h"

namespace demo_test {
namespace {

enum class Phase { kNamePrompt, kStartPrompt, kAnimation, kClosing };

const std::string kEnterAlternateScreen = "\x1b[?1049h";
const std::string kLeaveAlternateScreen = "\x1b[?1049l";
const std::string kShowCursor = "\x1b[?25h";

struct SignalCase {
  const char* test_name;
  Phase phase;
  std::string typed;  // the keys that send the signal, or empty to kill()
  int signal;
};

void PrintTo(const SignalCase& row, std::ostream* out) {
  *out << row.test_name;
}

// Tests the condition before the deadline, so one that is already met returns true even with no
// time left. The 10 ms Pump() between tests keeps reading output, so the demo does not block on a
// full terminal meanwhile.
bool WaitUntil(Program& demo, auto condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    demo.Pump(milliseconds(10));
  }
  return true;
}

class FatalSignalTest : public DemoTest,
                        public ::testing::WithParamInterface<std::tuple<SignalCase, TermCase>> {};

TEST_P(FatalSignalTest, RestoresTheTerminalAndEndsBySignal) {
  const auto& [row, terminal] = GetParam();
  const bool pictures = std::string(terminal.term) == kPicturesTerm;
  SessionOptions options;
  options.term = terminal.term;
  std::unique_ptr<Program> demo;
  if (row.phase == Phase::kNamePrompt) {
    demo = Start(options);
    ASSERT_TRUE(demo->Expect(kNamePrompt));
  } else {
    demo = StartAtStartPrompt(options);
    EXPECT_TRUE(WaitUntil(*demo, [&] { return (demo->Settings().c_lflag & (ICANON | ECHO)) == 0; }))
        << "the demo reads single keys";
    if (row.phase >= Phase::kAnimation) {
      demo->Type("x");
      if (pictures) {
        ASSERT_NE(demo->ReadUntil(kEnterAlternateScreen), std::string::npos) << "no pictures";
      }
      demo->Pump(milliseconds(100));
    }
  }
  // While the closing lines go out: the end key and the signal at once. The
  // demo may have ended by then, or die of the signal.
  if (row.phase == Phase::kClosing) {
    demo->Type("q");
    ASSERT_TRUE(demo->Expect(std::string(demo_texts::kClosingLines[0])));
  }
  if (row.typed.empty())
    kill(demo->pid(), row.signal);
  else
    demo->Type(row.typed);
  const std::optional<ExitStatus> status = demo->WaitForExit();
  if (row.phase != Phase::kClosing || status != ExitStatus::Code(0)) {
    EXPECT_EQ(status, ExitStatus::Signal(row.signal));
  }
  EXPECT_TRUE(SameSettings(demo->Settings(), demo->settings_before()));
  EXPECT_EQ(test_support::Visible(demo->UnreadInput()), "") << "input left for the shell";
  if (row.phase >= Phase::kAnimation && pictures) {
    // The pictures were drawn on the alternate screen with the cursor hidden:
    // the main screen and the cursor come back.
    const std::string& out = demo->output();
    const std::size_t entered = out.find(kEnterAlternateScreen);
    ASSERT_NE(entered, std::string::npos);
    const std::size_t left = out.rfind(kLeaveAlternateScreen);
    EXPECT_TRUE(left != std::string::npos && left > entered) << "left on the alternate screen";
    EXPECT_NE(out.find(kShowCursor, entered), std::string::npos) << "the cursor left hidden";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, FatalSignalTest,
    ::testing::Combine(
        ::testing::Values(
            SignalCase{"CtrlCDuringTheAnimation", Phase::kAnimation, "\x03", SIGINT},
            SignalCase{"CtrlCAtTheStartPrompt", Phase::kStartPrompt, "\x03", SIGINT},
            SignalCase{"CtrlCAtTheNamePrompt", Phase::kNamePrompt, "\x03", SIGINT},
            SignalCase{"QuitKeyDuringTheAnimation", Phase::kAnimation, "\x1c", SIGQUIT},
            SignalCase{"TerminateDuringTheAnimation", Phase::kAnimation, "", SIGTERM},
            SignalCase{"HangUpDuringTheAnimation", Phase::kAnimation, "", SIGHUP},
            SignalCase{"BrokenPipeDuringTheAnimation", Phase::kAnimation, "", SIGPIPE},
            SignalCase{"AbortDuringTheAnimation", Phase::kAnimation, "", SIGABRT},
            SignalCase{"User1DuringTheAnimation", Phase::kAnimation, "", SIGUSR1},
            SignalCase{"User2AtTheNamePrompt", Phase::kNamePrompt, "", SIGUSR2},
            SignalCase{"AlarmDuringTheAnimation", Phase::kAnimation, "", SIGALRM},
            SignalCase{"CpuLimitDuringTheAnimation", Phase::kAnimation, "", SIGXCPU},
            SignalCase{"FileSizeLimitAtTheStartPrompt", Phase::kStartPrompt, "", SIGXFSZ},
            SignalCase{"VirtualAlarmDuringTheAnimation", Phase::kAnimation, "", SIGVTALRM},
            SignalCase{"ProfilingAlarmAtTheNamePrompt", Phase::kNamePrompt, "", SIGPROF},
            SignalCase{"RealTimeSignalDuringTheAnimation", Phase::kAnimation, "", SIGRTMIN + 1},
            SignalCase{"TerminateWhileClosing", Phase::kClosing, "", SIGTERM},
            SignalCase{"User1WhileClosing", Phase::kClosing, "", SIGUSR1}),
        ::testing::ValuesIn(kTerms)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).test_name) + "_" +
             std::get<1>(info.param).test_name;
    });

class AskingWindowTest : public DemoTest, public ::testing::WithParamInterface<int> {};

// A signal while the demo waits for its terminal's answers: the answer that
// the terminal sends a moment later must not reach the shell.
TEST_P(AskingWindowTest, NoAnswerIsLeftForTheShell) {
  SessionOptions options;
  options.term = "xterm";
  auto demo = StartAtStartPrompt(options);
  EXPECT_TRUE(WaitUntil(*demo, [&] { return (demo->Settings().c_lflag & ICANON) == 0; }));
  demo->Type("x");
  ASSERT_NE(demo->ReadUntil("\x1b[c"), std::string::npos) << "no questions";
  kill(demo->pid(), GetParam());
  // As a slow terminal answers: the kitty query refused, then the attributes.
  demo->Type("\x1b_Gi=31;ENOTSUPPORTED\x1b\\");
  demo->Type("\x1b[?62;22c");
  EXPECT_EQ(demo->WaitForExit(), ExitStatus::Signal(GetParam()));
  EXPECT_TRUE(SameSettings(demo->Settings(), demo->settings_before()));
  EXPECT_EQ(test_support::Visible(demo->UnreadInput()), "") << "answers left for the shell";
  const std::string& out = demo->output();
  const std::size_t entered = out.find(kEnterAlternateScreen);
  if (entered != std::string::npos) {
    EXPECT_NE(out.find(kLeaveAlternateScreen, entered), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, AskingWindowTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGUSR1, SIGALRM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

class SuspendTest : public DemoTest, public ::testing::WithParamInterface<TermCase> {};

// Ctrl+Z with the demo as a shell's foreground job: the terminal is as found
// while it is stopped, and single keys come back when it continues.
TEST_P(SuspendTest, CtrlZRestoresTheTerminalUntilTheDemoContinues) {
  SessionOptions options;
  // POSIX discards a terminal stop signal in an orphaned process group; the waiting leader keeps
  // the demo's group from being one.
  options.as_job = true;
  options.term = GetParam().term;
  auto demo = StartAtStartPrompt(options);
  demo->Type("x");
  demo->Pump(milliseconds(150));
  demo->Type("\x1a");
  ASSERT_TRUE(WaitUntil(*demo, [&] { return demo->Stopped(); }));
  EXPECT_TRUE(SameSettings(demo->Settings(), demo->settings_before()));
  kill(demo->pid(), SIGCONT);
  // SIGCONT only resumes the process, and the demo changes the terminal again some time later.
  // While ICANON is still on, the q below would be held back for a newline.
  EXPECT_TRUE(WaitUntil(*demo, [&] { return (demo->Settings().c_lflag & ICANON) == 0; }));
  demo->Type("q");
  EXPECT_EQ(demo->WaitForExit(), ExitStatus::Code(0));
  EXPECT_TRUE(demo->text().ends_with(kClosingLines)) << demo->Unmatched();
  EXPECT_TRUE(SameSettings(demo->Settings(), demo->settings_before()));
}

INSTANTIATE_TEST_SUITE_P(Terminals, SuspendTest, ::testing::ValuesIn(kTerms),
                         [](const auto& info) { return std::string(info.param.test_name); });

}  // namespace
}  // namespace demo_test
