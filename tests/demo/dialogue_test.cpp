// The dialogue as a person sees it: the texts in order, and what each kind
// of typed name leads to.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "demo_fixture.h"

namespace demo_test {
namespace {

// Builds the listing's last line with both numbers set right, in fields of 9 and 14 characters, so
// 2 files give eight spaces and then "2 file(s)".
std::string Summary(std::size_t files, std::uintmax_t bytes) {
  char line[96];
  std::snprintf(line, sizeof line, "%9zu file(s) %14ju bytes\n", files, bytes);
  return line;
}

class DialogueTest : public DemoTest, public ::testing::WithParamInterface<TermCase> {};

// ExpectNext takes up right after the last match, so the two calls together leave no room for
// extra text between the banner and the start prompt.
TEST_P(DialogueTest, PrintsEveryTextInOrderAndRestoresTheTerminal) {
  CopyObject("cube.v10", "cube.v10");
  CopyObject("torus.v10", "torus.v10");
  const std::uintmax_t bytes = std::filesystem::file_size(directory() + "/cube.v10") +
                               std::filesystem::file_size(directory() + "/torus.v10");
  SessionOptions options;
  options.term = GetParam().term;
  auto demo = Start(options);
  ASSERT_TRUE(demo->ExpectNext(kBanner + kLoadHeading + " Directory of " + directory() +
                               "\n\n"
                               "cube.v10   torus.v10\n" +
                               Summary(2, bytes) + kNamePrompt));
  demo->Type("cube.v10\n");
  // The name is echoed as typed; the start prompt follows the outcome.
  ASSERT_TRUE(demo->ExpectNext("cube.v10\n" + kLoaded + kStartPrompt));
  demo->Type("x");
  demo->Pump(milliseconds(150));
  // Looked at between the two keys, while the animation runs; after the exit the settings must
  // equal those from before the start.
  EXPECT_EQ(demo->Settings().c_lflag & (ICANON | ECHO), 0u) << "keys are read one by one";
  demo->Type("q");
  EXPECT_EQ(demo->WaitForExit(), ExitStatus::Code(0));
  EXPECT_TRUE(demo->text().ends_with(kClosingLines)) << demo->Unmatched();
  EXPECT_TRUE(SameSettings(demo->Settings(), demo->settings_before()));
}

INSTANTIATE_TEST_SUITE_P(Terminals, DialogueTest, ::testing::ValuesIn(kTerms),
                         [](const auto& info) { return std::string(info.param.test_name); });

// One typed name and the text it must lead to. An outcome that stops short of the start prompt is
// the fixed beginning of what is printed, as with the offset, whose number is left open.
struct LoadCase {
  const char* test_name;
  std::string typed;
  std::string outcome;  // what follows the echoed name
};
void PrintTo(const LoadCase& row, std::ostream* out) {
  *out << row.test_name;
}

class LoadOutcomeTest : public DemoTest, public ::testing::WithParamInterface<LoadCase> {
 protected:
  // Lays out names for the lookup cases: cube.v10 and CUBE.V10 differ in case alone, while
  // torus.v10 has no such twin. This needs a file system that tells case apart, or the later write
  // would replace the cube.
  void SetUp() override {
    CopyObject("cube.v10", "cube.v10");
    CopyObject("cube.v10", "plain");
    CopyObject("cube.v10", std::string(120, 'n') + ".v10");
    CopyObject("torus.v10", "torus.v10");
    // The length is given because the bytes hold a NUL; without it the string would end after the
    // first byte.
    WriteFile("broken.v10", std::string("\x03\x00\x9c", 3));
    WriteFile("empty.v10", std::string(4, '\0'));
    // Only the exact name opens this: its case-blind twin is cube.v10.
    WriteFile("CUBE.V10", std::string("\x03\x00\x9c", 3));
    std::filesystem::create_directory(directory() + "/sub.v10");
    // Nothing writes to this FIFO, so a plain blocking open for reading would hang the demo.
    ASSERT_EQ(mkfifo((directory() + "/fifo.v10").c_str(), 0600), 0);
  }
};

TEST_P(LoadOutcomeTest, ReportsTheOutcomeAndGoesOn) {
  auto demo = Start();
  ASSERT_TRUE(demo->Expect(kNamePrompt));
  demo->Type(GetParam().typed + "\n");
  ASSERT_TRUE(demo->ExpectNext(GetParam().typed + "\n" + GetParam().outcome));
  // Outcomes that stop early leave the rest of the message unmatched; Expect skips it, and
  // BeginAndEnd needs the prompt to be out before it types.
  if (!GetParam().outcome.ends_with(kStartPrompt)) {
    ASSERT_TRUE(demo->Expect(kStartPrompt));
  }
  BeginAndEnd(*demo);
}

// Cube.v10 has no exact match and two case-blind ones, so it opens neither, while TORUS.V10 finds
// just one. BROKEN.v10 is also found case-blind and then fails on its contents, not its name.
INSTANTIATE_TEST_SUITE_P(
    Names, LoadOutcomeTest,
    ::testing::Values(
        LoadCase{"EmptyNameCannotBeOpened", "", kCannotOpen + kStartPrompt},
        LoadCase{"MissingFileCannotBeOpened", "nosuch.v10", kCannotOpen + kStartPrompt},
        LoadCase{"NoExtensionIsAdded", "cube", kCannotOpen + kStartPrompt},
        LoadCase{"NameWithoutExtensionOpensAsTyped", "plain", kLoaded + kStartPrompt},
        LoadCase{"ExactNameWinsOverACaseBlindTwin", "cube.v10", kLoaded + kStartPrompt},
        LoadCase{"OneCaseBlindMatchOpens", "TORUS.V10", kLoaded + kStartPrompt},
        LoadCase{"CaseBlindMatchInAFolderOpens", "./Torus.v10", kLoaded + kStartPrompt},
        LoadCase{"TwoCaseBlindMatchesOpenNeither", "Cube.v10", kCannotOpen + kStartPrompt},
        LoadCase{"CaseBlindMatchIsReadLikeAnyFile", "BROKEN.v10", kCannotLoad},
        LoadCase{"NothingIsTrimmed", "cube.v10 ", kCannotOpen + kStartPrompt},
        LoadCase{"DirectoryCannotBeRead", "sub.v10", kCannotOpen + kStartPrompt},
        LoadCase{"DirectoryFoundCaseBlindCannotBeRead", "SUB.V10", kCannotOpen + kStartPrompt},
        LoadCase{"FifoIsRefusedWithoutWaiting", "fifo.v10", kCannotOpen + kStartPrompt},
        LoadCase{"FifoFoundCaseBlindIsRefused", "FIFO.v10", kCannotOpen + kStartPrompt},
        LoadCase{"DeviceIsRefused", "/dev/zero", kCannotOpen + kStartPrompt},
        LoadCase{"NameOfAnyLength", std::string(120, 'n') + ".v10", kLoaded + kStartPrompt},
        LoadCase{"FourZeroBytesLoadAnEmptyObject", "empty.v10", kLoaded + kStartPrompt},
        LoadCase{"MalformedFileIsRefusedWithItsOffset", "broken.v10",
                 "\n\nCannot load broken.v10: offset "}),
    [](const auto& info) { return std::string(info.param.test_name); });

struct EndedInputCase {
  const char* test_name;
  StandardInput input;
  std::string piped;
  std::string outcome;
};

void PrintTo(const EndedInputCase& row, std::ostream* out) {
  *out << row.test_name;
}

class EndedInputTest : public DemoTest, public ::testing::WithParamInterface<EndedInputCase> {};

// With no one at the keyboard, the end of input answers every question.
TEST_P(EndedInputTest, RunsToTheEndWithStatusZero) {
  CopyObject("cube.v10", "cube.v10");
  SessionOptions options;
  options.input = GetParam().input;
  options.piped_input = GetParam().piped;
  auto demo = Start(options);
  ASSERT_TRUE(demo->Expect(kNamePrompt));
  // The piped name is not echoed, so the outcome comes right after the name prompt, without the
  // name the terminal cases wait for first.
  ASSERT_TRUE(demo->ExpectNext(GetParam().outcome + kStartPrompt));
  EXPECT_EQ(demo->WaitForExit(), ExitStatus::Code(0));
  EXPECT_TRUE(demo->text().ends_with(kClosingLines)) << demo->Unmatched();
}

// A name cut off by the end of input counts as much as one ended by a newline. An empty pipe and
// the null device give an empty name, which cannot be opened.
INSTANTIATE_TEST_SUITE_P(
    Inputs, EndedInputTest,
    ::testing::Values(
        EndedInputCase{"DevNull", StandardInput::kDevNull, "", kCannotOpen},
        EndedInputCase{"PipeWithANameOnly", StandardInput::kPipe, "cube.v10\n", kLoaded},
        EndedInputCase{"PipeEndingInTheName", StandardInput::kPipe, "cube.v10", kLoaded},
        EndedInputCase{"PipeWithNameAndBothKeys", StandardInput::kPipe, "cube.v10\nab", kLoaded},
        EndedInputCase{"EmptyPipe", StandardInput::kPipe, "", kCannotOpen}),
    [](const auto& info) { return std::string(info.param.test_name); });

}  // namespace
}  // namespace demo_test
