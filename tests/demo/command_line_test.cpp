// What the demo does with its command line: the two options every program
// has, a usage line for anything else, and a dialogue that cannot be written.
#include "demo_fixture.h"
#include "process.h"

namespace demo_test {
namespace {

using test_support::CommandOptions;
using test_support::CommandResult;
using test_support::RunCommand;

const std::string kUsage = "Usage: lumitrax [--help | --version]\n";

CommandResult RunDemo(const std::vector<std::string>& arguments, CommandOptions options = {}) {
  std::vector<std::string> argv = {LUMITRAX_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  options.patience = kPatience;
  return RunCommand(argv, options);
}

TEST(CommandLineTest, HelpGoesToStandardOutput) {
  const CommandResult r = RunDemo({"--help"});
  EXPECT_EQ(r.status, ExitStatus::Code(0));
  EXPECT_TRUE(r.out.starts_with(kUsage)) << r.out;
  EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST(CommandLineTest, VersionGoesToStandardOutput) {
  const CommandResult r = RunDemo({"--version"});
  EXPECT_EQ(r.status, ExitStatus::Code(0));
  EXPECT_EQ(r.out, "lumitrax " LUMITRAX_VERSION "\n");
  EXPECT_EQ(r.err, "");
}

struct ArgumentsCase {
  const char* test_name;
  std::vector<std::string> arguments;
};
void PrintTo(const ArgumentsCase& row, std::ostream* out) {
  *out << row.test_name;
}

class WrongArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

// Nothing starts: no dialogue, no picture, only the usage line.
TEST_P(WrongArgumentsTest, GetTheUsageLineAndStatusTwo) {
  const CommandResult r = RunDemo(GetParam().arguments);
  EXPECT_EQ(r.status, ExitStatus::Code(2));
  EXPECT_EQ(r.err, kUsage);
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Arguments, WrongArgumentsTest,
                         ::testing::Values(ArgumentsCase{"ShortHelp", {"-h"}},
                                           ArgumentsCase{"UnknownOption", {"--frames"}},
                                           ArgumentsCase{"HelpMisspelt", {"--hel"}},
                                           ArgumentsCase{"AnObjectName", {"cube.v10"}},
                                           ArgumentsCase{"EmptyArgument", {""}},
                                           ArgumentsCase{"HelpWithMore", {"--help", "cube.v10"}},
                                           ArgumentsCase{"VersionTwice",
                                                         {"--version", "--version"}}),
                         [](const auto& info) { return std::string(info.param.test_name); });

// Standard output on a full device: the dialogue is lost, and the demo says
// so instead of ending as if all went well.
TEST(CommandLineTest, ADialogueThatCannotBeWrittenEndsWithAMessageAndStatusOne) {
  test_support::ScratchDir directory;
  const CommandResult r =
      RunDemo({}, {.directory = directory.path().string(), .output_path = "/dev/full"});
  EXPECT_EQ(r.status, ExitStatus::Code(1));
  EXPECT_TRUE(r.err.starts_with("lumitrax: cannot write to standard output: ")) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
}

// Help that could not be written is not a success either.
TEST(CommandLineTest, HelpOrVersionThatCannotBeWrittenEndWithAMessageAndStatusOne) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const CommandResult r = RunDemo({option}, {.output_path = "/dev/full"});
    EXPECT_EQ(r.status, ExitStatus::Code(1));
    EXPECT_EQ(r.err, "lumitrax: cannot write to standard output: No space left on device\n");
  }
}

}  // namespace
}  // namespace demo_test
