// The command line every v10 command shares: --opt=value and --opt value,
// -h, --help and help COMMAND, --version with its notice, a suggestion for
// a slip of the keyboard, endings matched without regard to case, -q, and
// reports in the order things happened.
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "notice.h"
#include "program.h"
#include "tool_test_support.h"

namespace {

using namespace v10_test;
namespace fs = std::filesystem;

const std::string kCube = std::string(SOURCE_DIR) + "/objects/cube.v10";

// One row of the table: the arguments to run and what must come back. An empty `err` demands that
// standard error be empty, while an empty `out` demands nothing, since the empty string is found
// in any text.
struct CliCase {
  const char* name;
  std::vector<std::string> args;  // "@" is the scratch folder
  int status;
  const char* err;  // part of standard error ("" for none at all)
  const char* out;  // part of standard output
};

// googletest finds this by argument-dependent lookup and shows the row's name in failures instead
// of a dump of its bytes, so it has to stay in the namespace of CliCase.
void PrintTo(const CliCase& c, std::ostream* os) {
  *os << c.name;
}

// The names become parts of test names, so each must be unique and made of letters and digits.
// LUMITRAX_BUG_REPORT is joined to its neighbours as adjacent literals, which works only while the
// macro is a string literal.
const CliCase kCliCases[] = {
    {"Version", {"--version"}, 0, "", "v10 (lumitrax) "},
    {"VersionNotice",
     {"--version"},
     0,
     "",
     "\nCopyright (c) 2026 The LUMITRAX developers\nLicense MIT <"},
    {"ShortHelp", {"-h"}, 0, "", "Usage: v10 COMMAND"},
    {"HelpEndsWithWhereToReportBugs", {"--help"}, 0, "", "\n\n" LUMITRAX_BUG_REPORT "\n"},
    {"CommandHelpEndsWithWhereToReportBugs",
     {"info", "-h"},
     0,
     "",
     "\n\n" LUMITRAX_BUG_REPORT "\n"},
    {"HelpAlone", {"help"}, 0, "", "Commands:"},
    {"HelpCommand", {"help", "render"}, 0, "", "Usage: v10 render OBJECT.v10"},
    {"HelpMistypedCommand",
     {"help", "rendr"},
     2,
     "v10: unknown command 'rendr'; did you mean 'render'?",
     ""},
    {"HelpTwoCommands", {"help", "render", "make"}, 2, "one command at a time", ""},
    {"NoCommand", {}, 2, "v10: no command given\n", ""},
    {"UnknownOption", {"-x"}, 2, "v10: unknown option '-x'\n", ""},
    {"UnknownLongOption", {"--verbose"}, 2, "v10: unknown option '--verbose'\n", ""},
    {"ImportQuietIsAnOption", {"import", "--quiet=yes"}, 2, "--quiet takes no value", ""},
    {"RenderForceIsAnOption", {"render", "--forc"}, 2, "did you mean '--force'?", ""},
    {"MistypedCommand", {"improt"}, 2, "unknown command 'improt'; did you mean 'import'?", ""},
    {"FarFromAnyCommand", {"frobnicate"}, 2, "unknown command 'frobnicate'\n", ""},
    {"MistypedOption",
     {"render", kCube, "--frame", "3", "-o", "@/a.raw"},
     2,
     "unknown option '--frame'; did you mean '--frames'?",
     ""},
    {"OptionWithEquals", {"render", kCube, "--frames=3", "-o", "@/a.raw"}, 0, "", ""},
    {"OutputWithEquals", {"make", "cube", "--o=x"}, 2, "unknown option '--o'", ""},
    {"ValueMissing", {"render", kCube, "-o"}, 2, "-o needs a value", ""},
    {"FlagWithValue", {"render", kCube, "--help=yes"}, 2, "--help takes no value", ""},
    {"RenderUpperCasePng", {"render", kCube, "-o", "@/x.PNG"}, 0, "", ""},
    {"ExportUpperCaseObj", {"export", kCube, "-o", "@/x.OBJ"}, 0, "", ""},
    {"MakeUpperCaseV10", {"make", "cube", "-o", "@/x.V10"}, 0, "", ""},
    {"ImportRefusesPng", {"import", "@/mesh.obj", "-o", "@/a.png"}, 2, "OUT must end in .v10", ""},
    {"ImportUpperCaseV10",
     {"import", "@/mesh.obj", "-o", "@/a.V10"},
     0,
     "",
     "1 triangle, 3 vertices"},
    {"MakeMistypedShape", {"make", "cueb", "-o", "@/c.v10"}, 2, "did you mean 'cube'?", ""},
};

// Needed only by the TEST_P below. The plain TEST(CommandLine, ...) cases do not use it, and their
// suite stays apart because the table's is registered as Conventions/CommandLine.
class CommandLine : public ::testing::TestWithParam<CliCase> {};

TEST_P(CommandLine, StatusAndMessages) {
  const CliCase& c = GetParam();
  ScratchDir dir;
  // One flat triangle, written for every row though only the import rows read it. It is what the
  // "1 triangle, 3 vertices" of ImportUpperCaseV10 counts.
  WriteText(dir / "mesh.obj", "v 0 0 0\nv 10 0 0\nv 0 10 0\nf 1 2 3\n");
  std::vector<std::string> args;
  for (std::string a : c.args) {
    // Puts the scratch folder in place of each '@', so "@/a.raw" becomes a.raw inside it. The
    // arguments are copied by value because the table is const and shared.
    for (std::size_t at; (at = a.find('@')) != std::string::npos;)
      a.replace(at, 1, dir.path().string());
    args.push_back(a);
  }
  const RunResult r = RunV10(args, dir.path());
  EXPECT_EQ(r.status, c.status) << r.err;
  // The empty case needs its own check: find("") succeeds at position 0 of any text, so a search
  // would let unexpected messages through.
  if (std::string(c.err).empty())
    EXPECT_EQ(r.err, "");
  else
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Conventions, CommandLine, ::testing::ValuesIn(kCliCases),
                         [](const auto& info) { return std::string(info.param.name); });

// help COMMAND is COMMAND --help, for every command.
TEST(CommandLine, HelpCommandIsCommandHelp) {
  ScratchDir dir;
  for (const char* command : {"render", "make", "import", "check", "info", "export"}) {
    SCOPED_TRACE(command);
    // Both spellings are run and their whole output compared. The "Usage: v10 NAME" start is
    // checked as well, because two copies of the general help would also be equal.
    const RunResult help = RunV10({"help", command}, dir.path());
    const RunResult own = RunV10({command, "--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, own.out);
    EXPECT_TRUE(help.out.starts_with(std::string("Usage: v10 ") + command)) << help.out;
  }
}

// info takes several files as check does: a file that cannot be read is
// reported in its place and makes the status 1; the others are shown.
TEST(CommandLine, InfoOfSeveralFiles) {
  ScratchDir dir;
  fs::copy_file(kCube, dir / "a.v10");
  fs::copy_file(std::string(SOURCE_DIR) + "/objects/torus.v10", dir / "b.v10");
  // The missing file stands between two good ones, so finding b.v10 in the output proves that info
  // went on after the failure.
  const RunResult r =
      RunV10({"info", dir / "a.v10", dir / "missing.v10", dir / "b.v10"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "v10: " + (dir / "missing.v10") + ": No such file or directory\n");
  // The line end is part of the search, so the path must close its line, as a heading does.
  const std::size_t a = r.out.find(dir / "a.v10" + "\n"), b = r.out.find(dir / "b.v10" + "\n");
  // Both positions must be real before they are compared: npos is the largest size_t, so a missing
  // b.v10 would still count as coming after a.v10.
  ASSERT_NE(a, std::string::npos) << r.out;
  ASSERT_NE(b, std::string::npos) << r.out;
  EXPECT_LT(a, b);
  // The same two files without the missing one give 0, which ties the status 1 above to the
  // missing file alone.
  EXPECT_EQ(RunV10({"info", dir / "a.v10", dir / "b.v10"}, dir.path()).status, 0);
}

// -q and --quiet: the object is written, and nothing is said unless
// something is wrong.
TEST(CommandLine, QuietImportSaysNothing) {
  ScratchDir dir;
  // A closed tetrahedron: each of its six edges belongs to two faces that run along it in opposite
  // directions, so the winding is consistent.
  WriteText(dir / "mesh.obj",
            "v 0 0 1\nv 1 0 -1\nv -1 1 -1\nv -1 -1 -1\nf 1 2 3\nf 1 3 4\nf 1 4 2\nf 2 4 3\n");
  for (const char* quiet : {"-q", "--quiet"}) {
    SCOPED_TRACE(quiet);
    const RunResult r =
        RunV10({"import", dir / "mesh.obj", quiet, "-o", dir / "q.v10"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // Silence alone would not show that any work was done, so the written object has to pass check
    // too.
    EXPECT_EQ(RunV10({"check", dir / "q.v10"}, dir.path()).status, 0);
    // Removed so that the --quiet round cannot pass on the file that the -q round left behind.
    fs::remove(dir / "q.v10");
  }
}

// The progress bar of a long render shows on a terminal, but not with -q.
TEST(CommandLine, QuietRenderShowsNoProgress) {
  ScratchDir dir;
  // `extra` is added to the end of the command line, and `bar` says whether the progress bar must
  // then appear.
  struct Case {
    std::vector<std::string> extra;
    bool bar;
  };
  for (const Case& c : {Case{{}, true}, Case{{"-q"}, false}, Case{{"--quiet"}, false}}) {
    SCOPED_TRACE(c.extra.empty() ? "no option" : c.extra[0]);
    test_support::ProgramOptions options;
    // The 400 frames are there to make the render long enough for a bar to be shown.
    options.argv = {V10_BINARY, "render", kCube, "--frames", "400", "-o", dir / "r.gif"};
    options.argv.insert(options.argv.end(), c.extra.begin(), c.extra.end());
    options.directory = dir.path().string();
    test_support::Program program(options);
    ASSERT_TRUE(program.ok());
    const auto status = program.WaitForExit();
    // The result may hold no status, so it is tested before it is dereferenced below.
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, test_support::ExitStatus::Code(0));
    // The comparison works both ways: a bar that is missing without an option fails just as a bar
    // shown with -q does. The row without an option also proves that "render [" is still the text
    // to look for.
    EXPECT_EQ(program.output().find("render [") != std::string::npos, c.bar)
        << test_support::Visible(program.output());
    EXPECT_TRUE(fs::is_regular_file(dir / "r.gif"));
  }
}

TEST(CommandLine, EqualsAndSpaceGiveTheSameFrames) {
  ScratchDir dir;
  ASSERT_EQ(
      RunV10({"render", kCube, "--frames=4", "--start=2", "-o", dir / "a.raw"}, dir.path()).status,
      0);
  ASSERT_EQ(
      RunV10({"render", kCube, "--frames", "4", "--start", "2", "-o", dir / "b.raw"}, dir.path())
          .status,
      0);
  // A raw page is 320 x 240 = 76800 bytes, one for each pixel. The size is checked because two
  // files that both ignored --frames would still equal each other.
  EXPECT_EQ(fs::file_size(dir / "a.raw"), 4u * 76800u);
  EXPECT_EQ(SlurpBytes(dir / "a.raw"), SlurpBytes(dir / "b.raw"));
}

// The import report follows the steps: triangles without area in the
// source are dropped before anything is simplified, and said so first.
TEST(ImportReport, InTheOrderOfTheSteps) {
  ScratchDir dir;
  std::string obj;
  // An open tube of radius 1 and height 2: 41 rings of 40 points, 1640 vertices in all. The walls
  // below make 40 x 40 x 2 = 3200 triangles, so that the import has something to simplify.
  for (int i = 0; i <= 40; ++i)
    for (int k = 0; k < 40; ++k) {
      const double u = 6.283185307179586 * k / 40, h = i * 0.05;
      obj += "v " + std::to_string(std::cos(u)) + " " + std::to_string(std::sin(u)) + " " +
             std::to_string(h) + "\n";
    }
  for (int i = 0; i < 40; ++i)
    for (int k = 0; k < 40; ++k) {
      // OBJ numbers vertices from 1, and adding 40 leads to the same place one ring up. The
      // remainder closes each ring: for i = 0 and k = 39, a is 40 and b is 1, which gives the
      // faces 40 1 41 and 40 41 80.
      const int a = i * 40 + k + 1, b = i * 40 + (k + 1) % 40 + 1;
      obj +=
          "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(b + 40) + "\n";
      obj += "f " + std::to_string(a) + " " + std::to_string(b + 40) + " " +
             std::to_string(a + 40) + "\n";
    }
  obj += "f 1 1 2\n";  // no area: two corners are one vertex
  WriteText(dir / "tube.obj", obj);
  const RunResult r = RunV10({"import", dir / "tube.obj", "-o", dir / "tube.v10"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // Each step is located by the first place its words appear in the report, and the checks below
  // compare these positions. Rewording a message in the program means changing it here too.
  const std::size_t read = r.out.find("read "), dropped = r.out.find("dropped 1 triangle without"),
                    simplified = r.out.find("simplified to"),
                    sized = r.out.find("sized to a radius"), shape = r.out.find("shape error"),
                    wrote = r.out.find("wrote ");
  ASSERT_NE(dropped, std::string::npos) << r.out;
  ASSERT_NE(simplified, std::string::npos) << r.out;
  EXPECT_LT(read, dropped);
  EXPECT_LT(dropped, simplified);
  EXPECT_LT(simplified, sized);
  EXPECT_LT(sized, shape);
  EXPECT_LT(shape, wrote);
  // A single pass must not be reported in the plural. The leading space keeps counts such as "11
  // passes" from matching.
  EXPECT_EQ(r.out.find(" 1 passes"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// The manual pages: what man and lexgrog make of them, and every option of
// the help texts there, never broken across lines.
struct ManualCase {
  // The name shown for the page in test names, so it must be unique and made of letters and
  // digits.
  const char* name;
  const char* page;                             // under docs/man
  // With no commands listed, as for lumitrax.6, only --help and -h are looked for in the page.
  std::vector<std::vector<std::string>> helps;  // commands whose --help lists options
};

void PrintTo(const ManualCase& c, std::ostream* os) {
  *os << c.name;
}

const ManualCase kManuals[] = {
    {"V10",
     "v10.1",
     {{"--help"},
      {"import", "--help"},
      {"render", "--help"},
      {"export", "--help"},
      {"make", "--help"}}},
    {"Lumitrax", "lumitrax.6", {}},
};

// `command -v` is built into the shell, hence the sh -c; it succeeds when the tool can be found.
// The name goes into the shell line unquoted, so pass a plain word.
bool Installed(const char* tool) {
  return test_support::RunCommand({"sh", "-c", std::string("command -v ") + tool}).ShellStatus() ==
         0;
}

// Runs man with a fixed environment, so the result does not depend on the user's own: MANWIDTH
// sets the line length, the C locale keeps the output in plain English ASCII, and cat as the pager
// keeps man from waiting for a key.
test_support::CommandResult Man(const std::vector<std::string>& args, int width) {
  test_support::CommandOptions options;
  test_support::SetVariable(options.env, "MANWIDTH", std::to_string(width));
  test_support::SetVariable(options.env, "LC_ALL", "C");
  test_support::SetVariable(options.env, "MANPAGER", "cat");
  std::vector<std::string> argv = {"man"};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::RunCommand(argv, options);
}

// Counts occurrences that do not overlap. The word must not be empty, or the search would never
// move on. Longer words count too, so --frame would be found in --frames.
std::size_t Count(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(word, at)) != std::string::npos; at += word.size()) ++n;
  return n;
}

class Manuals : public ::testing::TestWithParam<ManualCase> {};

TEST_P(Manuals, ManAndLexgrogFindNothingWrong) {
  if (!Installed("man") || !Installed("lexgrog")) GTEST_SKIP() << "man-db is not installed";
  const std::string page = std::string(SOURCE_DIR) + "/docs/man/" + GetParam().page;
  // -l formats the given file instead of searching the installed pages, and --warnings sends the
  // formatter's complaints to standard error, which must stay empty.
  const test_support::CommandResult r = Man({"--warnings", "-l", page}, 80);
  EXPECT_EQ(r.ShellStatus(), 0);
  EXPECT_EQ(r.err, "");
  // A heading must fill its line from the left margin, so the same word inside a paragraph does
  // not count.
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                              "EXAMPLES", "FILES", "SEE ALSO"})
    EXPECT_NE(r.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
  // lexgrog reads the name and description from the NAME section, as the whatis index does, and
  // fails if it cannot parse them.
  const test_support::CommandResult lexgrog = test_support::RunCommand({"lexgrog", page});
  EXPECT_EQ(lexgrog.ShellStatus(), 0) << lexgrog.out << lexgrog.err;
}

TEST_P(Manuals, ListEveryOptionAndNeverBreakOne) {
  if (!Installed("man")) GTEST_SKIP() << "man-db is not installed";
  const std::string page = std::string(SOURCE_DIR) + "/docs/man/" + GetParam().page;
  std::set<std::string> options = {"--help", "-h"};
  // An option counts only at the start of a line or after white space, '[', '|' or '('. The hyphen
  // inside --gif-rate therefore starts no second option, and --frames=3 yields --frames. Group 2
  // leaves out the character before.
  const std::regex option(R"((^|[\s\[|(])(--?[a-z][a-z-]*))");
  ScratchDir dir;
  for (const std::vector<std::string>& help : GetParam().helps) {
    const RunResult r = RunV10(help, dir.path());
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      // Another program's command line in an example has options of its own.
      if (line.find("ffmpeg ") != std::string::npos) continue;
      for (std::sregex_iterator m(line.begin(), line.end(), option), end; m != end; ++m)
        options.insert((*m)[2].str());
    }
  }
  const std::string wide = Man({"-l", page}, 200).out;
  // Keeps everything from the heading to the end of the page. If there is no such heading, substr
  // throws and the test fails.
  const std::string listed = wide.substr(wide.find("\nOPTIONS\n"));
  std::map<int, std::string> narrow;
  // Formatted once for each width, ahead of the loop over the options, so man is not run again for
  // every option.
  for (int width : {40, 50, 60, 70, 80}) narrow[width] = Man({"-l", page}, width).out;
  for (const std::string& o : options) {
    SCOPED_TRACE(o);
    EXPECT_NE(listed.find(o), std::string::npos) << "not under OPTIONS";
    // An option split at a line end is no longer found whole, so its count falls below that of the
    // 200-column page.
    for (const auto& [width, text] : narrow)
      EXPECT_EQ(Count(text, o), Count(wide, o)) << "at width " << width;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, Manuals, ::testing::ValuesIn(kManuals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
