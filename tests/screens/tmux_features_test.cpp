// Asking tmux for its client's features: the list is read for RGB, and the
// run of tmux is bounded (a stand-in tmux first on PATH plays each way it can
// go): its answer within the deadline and a size, or nothing, and never a
// process left behind.
#include "platform/screens/tmux_features.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

namespace platform::screens {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(TmuxFeatures, RgbIsOneFeatureOfTheList) {
  struct {
    const char* features;
    bool rgb;
  } const cases[] = {
      {"bpaste,ccolour,clipboard,cstyle,focus,RGB,title\n", true},  // tmux 3.3a, RGB added
      {"bpaste,ccolour,clipboard,cstyle,focus,title\n", false},
      {"RGB\n", true},
      {"256,RGB", true},
      {"RGBA,xRGB,rgb\n", false},
      {"", false},
      {",,\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FeaturesHaveRgb(c.features), c.rgb) << c.features;
}

struct StandIn {
  const char* name;
  const char* script;  // the stand-in tmux's body
  const char* answer;  // what Answer gives
  bool whole = true;   // in time, not ended at the deadline
};
void PrintTo(const StandIn& c, std::ostream* out) {
  *out << c.name;
}

class TmuxQuestionTest : public ::testing::TestWithParam<StandIn> {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "tmux-stand-in-" + std::to_string(getpid());
    mkdir(dir_.c_str(), 0700);
    const std::string path = dir_ + "/tmux";
    std::ofstream(path) << "#!/bin/sh\n" << GetParam().script << "\n";
    chmod(path.c_str(), 0700);
    const char* old = std::getenv("PATH");
    old_path_ = old == nullptr ? "" : old;
    setenv("PATH", (dir_ + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    unlink((dir_ + "/tmux").c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_, old_path_;
};

TEST_P(TmuxQuestionTest, AnswersWithinTheDeadlineAndLeavesNoProcess) {
  const auto start = Clock::now();
  std::string answer;
  {
    TmuxFeaturesQuestion question;
    ASSERT_TRUE(question.started());
    answer = question.Answer(start + milliseconds(300));
  }
  const auto took = Clock::now() - start;
  EXPECT_EQ(answer, GetParam().answer);
  EXPECT_LT(took, milliseconds(GetParam().whole ? 290 : 1000));
  if (!GetParam().whole) {
    EXPECT_GE(took, milliseconds(300));
  }
  // Reaped: no child of this test is left, running or not.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

INSTANTIATE_TEST_SUITE_P(
    StandIns, TmuxQuestionTest,
    ::testing::Values(
        // It gets exactly the arguments, and nothing on standard input.
        StandIn{"PrintsTheFeatures",
                "[ \"$*\" = 'display-message -p #{client_termfeatures}' ] || exit 1\n"
                "read -r line && exit 1\necho 'focus,RGB,title'",
                "focus,RGB,title\n"},
        StandIn{"Fails", "echo 'focus,RGB'; exit 1", ""},
        StandIn{"HangsAfterAnswering", "echo 'RGB'; exec sleep 5", "", false},
        StandIn{"NeverAnswers", "exec sleep 5", "", false},
        // More than any list of features: not taken, and not waited for.
        StandIn{"SaysTooMuch", "head -c 100000 /dev/zero | tr '\\0' x; exec sleep 5", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::screens
