// What the demo does with its command line: the options every program has
// (-h, --help, --version, as getopt_long takes them), a message that names
// what is wrong and the usage line for anything else, and a dialogue that
// cannot be written.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "demo_fixture.h"
#include "notice.h"
#include "process.h"

namespace demo_test {
namespace {

using test_support::CommandOptions;
using test_support::CommandResult;
using test_support::RunCommand;

const std::string kUsage = "Usage: lumitrax [-h | --help | --version]\n";
const std::string kTry = "Try 'lumitrax --help' for more information.\n";

CommandResult RunDemo(const std::vector<std::string>& arguments, CommandOptions options = {}) {
  std::vector<std::string> argv = {LUMITRAX_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  options.patience = kPatience;
  return RunCommand(argv, options);
}

struct HelpCase {
  const char* test_name;
  std::vector<std::string> arguments;
};
void PrintTo(const HelpCase& row, std::ostream* out) {
  *out << row.test_name;
}

class HelpTest : public ::testing::TestWithParam<HelpCase> {};

// The whole help, ending with where to report bugs; --help acts where it
// is met, whatever follows.
TEST_P(HelpTest, GoesToStandardOutput) {
  const CommandResult r = RunDemo(GetParam().arguments);
  EXPECT_EQ(r.status, ExitStatus::Code(0));
  EXPECT_TRUE(r.out.starts_with(kUsage)) << r.out;
  EXPECT_NE(r.out.find("-h, --help"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("\n\n" LUMITRAX_BUG_REPORT "\n")) << r.out;
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Options, HelpTest,
                         ::testing::Values(HelpCase{"Long", {"--help"}}, HelpCase{"Short", {"-h"}},
                                           HelpCase{"Abbreviated", {"--hel"}},
                                           HelpCase{"BeforeAnything", {"--help", "cube.v10"}},
                                           HelpCase{"Grouped", {"-hx"}}),
                         [](const auto& info) { return std::string(info.param.test_name); });

TEST(CommandLineTest, VersionGoesToStandardOutputWithTheLicence) {
  for (const char* option : {"--version", "--vers"}) {
    SCOPED_TRACE(option);
    const CommandResult r = RunDemo({option});
    EXPECT_EQ(r.status, ExitStatus::Code(0));
    EXPECT_EQ(r.out, "lumitrax " LUMITRAX_VERSION
                     "\n"
                     "Copyright (c) 2026 The LUMITRAX developers\n"
                     "License MIT <https://spdx.org/licenses/MIT.html>\n"
                     "This is free software: you are free to change and redistribute it.\n"
                     "There is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(r.err, "");
  }
}

struct ArgumentsCase {
  const char* test_name;
  std::vector<std::string> arguments;
  const char* message;  // the line before the usage line
};
void PrintTo(const ArgumentsCase& row, std::ostream* out) {
  *out << row.test_name;
}

class WrongArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

// Nothing starts: no dialogue, no picture, only what is wrong, the usage
// line and where to learn more.
TEST_P(WrongArgumentsTest, AreNamedBeforeTheUsageLineAndGiveStatusTwo) {
  const CommandResult r = RunDemo(GetParam().arguments);
  EXPECT_EQ(r.status, ExitStatus::Code(2));
  EXPECT_EQ(r.err, std::string("lumitrax: ") + GetParam().message + "\n" + kUsage + kTry);
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, WrongArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"UnknownShortOption", {"-x"}, "unknown option '-x'"},
        ArgumentsCase{"UnknownLongOption", {"--frames"}, "unknown option '--frames'"},
        ArgumentsCase{"UnknownOptionWithValue", {"--frames=3"}, "unknown option '--frames'"},
        ArgumentsCase{"UnknownBeforeHelp", {"-x", "--help"}, "unknown option '-x'"},
        ArgumentsCase{"HelpWithValue", {"--help=yes"}, "option '--help' takes no value"},
        ArgumentsCase{"VersionWithValue", {"--version=2"}, "option '--version' takes no value"},
        ArgumentsCase{"AnObjectName",
                      {"cube.v10"},
                      "unexpected argument 'cube.v10': the object's name is asked for once the "
                      "demo runs"},
        ArgumentsCase{"EmptyArgument",
                      {""},
                      "unexpected argument '': the object's name is asked for once the demo "
                      "runs"},
        ArgumentsCase{"AfterTheEndOfOptions",
                      {"--", "--help"},
                      "unexpected argument '--help': the object's name is asked for once the "
                      "demo runs"}),
    [](const auto& info) { return std::string(info.param.test_name); });

// Help or version into a pipe that nobody reads any more: a message and
// status 1, not a silent death by SIGPIPE.
TEST(CommandLineTest, HelpIntoAClosedPipeEndsWithAMessageAndStatusOne) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    test_support::ScratchDir directory;
    const std::string err_path = directory / "stderr.txt";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::string binary = LUMITRAX_BINARY, argument = option;
    char* argv[] = {binary.data(), argument.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, LUMITRAX_BINARY, &actions, &attributes, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(fds[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::ostringstream err;
    err << std::ifstream(err_path).rdbuf();
    EXPECT_EQ(err.str(), "lumitrax: cannot write to standard output: Broken pipe\n");
  }
}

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
