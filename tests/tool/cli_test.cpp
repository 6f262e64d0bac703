// The command line every v10 command shares: --opt=value and --opt value,
// --version, a suggestion for a slip of the keyboard, endings matched
// without regard to case, and reports in the order things happened.
#include <cmath>
#include <filesystem>

#include "tool_test_support.h"

namespace {

using namespace v10_test;
namespace fs = std::filesystem;

// kCliCases copies this string while the program's static data is set up, so it has to be defined
// above that table.
const std::string kCube = std::string(SOURCE_DIR) + "/objects/cube.v10";

struct CliCase {
  const char* name;
  std::vector<std::string> args;  // "@" is the scratch folder
  int status;
  const char* err;  // part of standard error ("" for none at all)
  const char* out;  // part of standard output
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// CliCase; a failing row then prints its name instead of its raw bytes.
void PrintTo(const CliCase& c, std::ostream* os) {
  *os << c.name;
}

// The newline that ends the text expected by FarFromAnyCommand matters: it shows that no
// suggestion follows the name when nothing is close to it.
const CliCase kCliCases[] = {
    {"Version", {"--version"}, 0, "", "v10 (lumitrax) "},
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

class CommandLine : public ::testing::TestWithParam<CliCase> {};

TEST_P(CommandLine, StatusAndMessages) {
  const CliCase& c = GetParam();
  ScratchDir dir;
  // One triangle on three vertices, the counts that ImportUpperCaseV10 looks for in the import
  // report.
  WriteText(dir / "mesh.obj", "v 0 0 0\nv 10 0 0\nv 0 10 0\nf 1 2 3\n");
  std::vector<std::string> args;
  for (std::string a : c.args) {
    // The search starts again from the front after each replacement, so the loop ends only if the
    // scratch path itself holds no '@'.
    for (std::size_t at; (at = a.find('@')) != std::string::npos;)
      a.replace(at, 1, dir.path().string());
    args.push_back(a);
  }
  const RunResult r = RunV10(args, dir.path());
  EXPECT_EQ(r.status, c.status) << r.err;
  // An empty string is found in any text, so a row that expects silence needs an exact comparison;
  // find alone would accept every message.
  if (std::string(c.err).empty())
    EXPECT_EQ(r.err, "");
  else
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  // For a row whose out is "" this holds for any output, so such rows say nothing about standard
  // output.
  EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Conventions, CommandLine, ::testing::ValuesIn(kCliCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, EqualsAndSpaceGiveTheSameFrames) {
  ScratchDir dir;
  ASSERT_EQ(
      RunV10({"render", kCube, "--frames=4", "--start=2", "-o", dir / "a.raw"}, dir.path()).status,
      0);
  ASSERT_EQ(
      RunV10({"render", kCube, "--frames", "4", "--start", "2", "-o", dir / "b.raw"}, dir.path())
          .status,
      0);
  // Four pages of 320 x 240 one-byte pixels, 307200 bytes: --start moves the first frame without
  // lowering the count. The size also keeps two equally short files from passing as equal.
  EXPECT_EQ(fs::file_size(dir / "a.raw"), 4u * 76800u);
  EXPECT_EQ(SlurpBytes(dir / "a.raw"), SlurpBytes(dir / "b.raw"));
}

// The import report follows the steps: triangles without area in the
// source are dropped before anything is simplified, and said so first.
TEST(ImportReport, InTheOrderOfTheSteps) {
  ScratchDir dir;
  std::string obj;
  // A tube of radius 1 and height 2: 41 rings of 40 vertices, 1640 in all, written ring by ring.
  for (int i = 0; i <= 40; ++i)
    for (int k = 0; k < 40; ++k) {
      const double u = 6.283185307179586 * k / 40, h = i * 0.05;
      obj += "v " + std::to_string(std::cos(u)) + " " + std::to_string(std::sin(u)) + " " +
             std::to_string(h) + "\n";
    }
  for (int i = 0; i < 40; ++i)
    for (int k = 0; k < 40; ++k) {
      // OBJ counts vertices from 1. The remainder closes the ring: for i = 0 and k = 39, a is 40
      // and b is 1. Adding 40 gives the same place one ring up, so the two faces below split one
      // quad, 3200 triangles in total.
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
  // A phrase that is absent gives npos, the largest value, and so fails wherever it stands on the
  // left of a comparison below.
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
  // A single pass must not be reported with a plural. The leading space keeps counts such as 11
  // from matching.
  EXPECT_EQ(r.out.find(" 1 passes"), std::string::npos) << r.out;
}

}  // namespace
