// The real demo inside tmux and GNU screen, each on a pseudo-terminal that
// plays the terminal outside: nothing the demo asks or draws may stay
// behind in the pane, its title or the status line, during the run or after
// it, and the closing lines start a clean line. Inside tmux the colours are
// direct where tmux says its terminal outside has them (RGB in its
// terminal-features, or Tc in terminal-overrides), else 256: tmux passes
// direct colours on as such to such a terminal, and never makes them of 256.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo_words.h"
#include "process.h"
#include "program.h"

namespace screens_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test_support::Program;
using test_support::RunCommand;
using Clock = std::chrono::steady_clock;

enum class Kind { kTmux, kScreen };
enum class Colours { kUnchecked, k256, kDirect };

struct MultiplexerCase {
  const char* name;
  Kind kind;
  const char* config = "";  // tmux's configuration
  Colours colours = Colours::kUnchecked;
  const char* outside = "xterm";  // the TERM of the terminal outside
};
void PrintTo(const MultiplexerCase& c, std::ostream* out) {
  *out << c.name;
}

// Bytes of the questions that a multiplexer could turn into text or a title.
// Half blocks, as tmux writes them and as GNU screen's hardcopy does (the
// character's low byte).
bool HoldsHalfBlocks(const std::string& pane) {
  return pane.find("\u2580") != std::string::npos || pane.find('\x80') != std::string::npos;
}

const char* const kTraces[] = {"Gi=", "a=q", "AAAA", "11;?", "rgb:", "+q", "$q", "48;2", "[c"};

class MultiplexerTest : public ::testing::TestWithParam<MultiplexerCase> {
 protected:
  void SetUp() override {
    session_ = "lumitrax-test-" + std::to_string(getpid());
    // The shell stays after the demo, so that the pane can be read then.
    const std::string run = "cd " LUMITRAX_OBJECTS_DIR " && " LUMITRAX_BINARY "; sleep 60";
    std::vector<std::string> argv;
    const std::string config = scratch_ / "tmux.conf";
    std::ofstream(config) << GetParam().config << "\n";
    if (GetParam().kind == Kind::kTmux)
      argv = {"tmux", "-L", session_, "-f", config, "new-session", run};
    else
      argv = {"screen", "-S", session_, "-c", "/dev/null", "sh", "-c", run};
    multiplexer_ = std::make_unique<Program>(test_support::ProgramOptions{
        .argv = argv,
        .env = test_support::TestEnvironment(GetParam().outside),
        .columns = 100,
        .rows = 30,
    });
    ASSERT_TRUE(multiplexer_->ok());
  }

  void TearDown() override {
    if (GetParam().kind == Kind::kTmux)
      Run({"tmux", "-L", session_, "kill-server"});
    else
      Run({"screen", "-S", session_, "-X", "quit"});
  }

  test_support::CommandResult Run(const std::vector<std::string>& argv) {
    return RunCommand(argv,
                      {.env = test_support::TestEnvironment("xterm"), .patience = seconds(10)});
  }

  // The pane's text as the multiplexer holds it.
  std::string Pane() {
    if (GetParam().kind == Kind::kTmux)
      return Run({"tmux", "-L", session_, "capture-pane", "-p"}).out;
    const std::string file = scratch_ / "hardcopy";
    Run({"screen", "-S", session_, "-p", "0", "-X", "hardcopy", file});
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string Title() {
    if (GetParam().kind == Kind::kTmux)
      return Run({"tmux", "-L", session_, "display", "-p", "#{pane_title}"}).out;
    return Run({"screen", "-S", session_, "-p", "0", "-Q", "title"}).out;
  }

  // Waits until the pane holds text; the pane then.
  std::string AwaitPane(const std::string& text) {
    const auto deadline = Clock::now() + seconds(10);
    std::string pane;
    while (Clock::now() < deadline) {
      multiplexer_->Pump(milliseconds(100));
      pane = Pane();
      if (pane.find(text) != std::string::npos) return pane;
    }
    ADD_FAILURE() << "the pane never showed " << text << ":\n" << pane;
    return pane;
  }

  void ExpectNoTraces(const std::string& where, const std::string& text) {
    for (const char* trace : kTraces)
      EXPECT_EQ(text.find(trace), std::string::npos) << trace << " in the " << where << ":\n"
                                                     << test_support::Visible(text);
  }

  std::string session_;
  test_support::ScratchDir scratch_;
  std::unique_ptr<Program> multiplexer_;
};

TEST_P(MultiplexerTest, LeavesNoTitleNoTextAndACleanLine) {
  AwaitPane(test_support::Words(demo_texts::kNamePrompt));
  multiplexer_->Type("torus.v10\r");
  AwaitPane(test_support::Words(demo_texts::kStartPrompt));
  const std::string title = Title();
  multiplexer_->Type(" ");
  std::string spinning;
  for (const auto deadline = Clock::now() + seconds(10);
       !HoldsHalfBlocks(spinning) && Clock::now() < deadline;) {
    multiplexer_->Pump(milliseconds(200));
    spinning = Pane();
  }
  EXPECT_TRUE(HoldsHalfBlocks(spinning)) << "no half blocks drawn:\n"
                                         << test_support::Visible(spinning);
  EXPECT_EQ(Title(), title) << "the title changed during the run";
  ExpectNoTraces("pane during the run", spinning);
  const std::string& outside = multiplexer_->output();
  const bool direct = outside.find("8;2;") != std::string::npos;
  const bool indexed = outside.find("8;5;") != std::string::npos;
  if (GetParam().colours == Colours::kDirect) {
    EXPECT_TRUE(direct && !indexed) << "not in direct colours outside:\n"
                                    << test_support::Visible(outside.substr(0, 3000));
  } else if (GetParam().colours == Colours::k256) {
    EXPECT_TRUE(indexed && !direct) << "not in 256 colours outside:\n"
                                    << test_support::Visible(outside.substr(0, 3000));
  }
  multiplexer_->Type("q");
  const std::string after = AwaitPane(std::string(demo_texts::kClosingLines.back()));
  EXPECT_EQ(Title(), title) << "the title changed after the run";
  ExpectNoTraces("pane after the run", after);
  EXPECT_FALSE(HoldsHalfBlocks(after)) << "the picture stayed:\n" << after;
  // The first closing line starts a line of its own.
  const std::string first = std::string(demo_texts::kClosingLines.front());
  const std::size_t at = after.find(first);
  ASSERT_NE(at, std::string::npos) << after;
  EXPECT_TRUE(at == 0 || after[at - 1] == '\n') << after;
  ExpectNoTraces("terminal outside", multiplexer_->text());
}

INSTANTIATE_TEST_SUITE_P(Multiplexers, MultiplexerTest,
                         ::testing::Values(MultiplexerCase{"Tmux", Kind::kTmux},
                                           MultiplexerCase{"TmuxOutsideHas256", Kind::kTmux, "",
                                                           Colours::k256, "xterm-256color"},
                                           MultiplexerCase{"TmuxOutsideHasRgb", Kind::kTmux,
                                                           "set -as terminal-features ',*:RGB'",
                                                           Colours::kDirect, "xterm-256color"},
                                           MultiplexerCase{"TmuxOutsideHasTc", Kind::kTmux,
                                                           "set -as terminal-overrides ',*:Tc'",
                                                           Colours::kDirect, "xterm-256color"},
                                           MultiplexerCase{"GnuScreen", Kind::kScreen}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace screens_test
