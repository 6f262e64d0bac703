// v10 check, info and export, through the real command.
#include <cmath>
#include <map>
#include <set>

#include "display/kit.h"
#include "frame/frame.h"
#include "mesh/object_report.h"
#include "mesh/shapes.h"
#include "mesh/v10_mesh.h"
#include "object/object.h"
#include "object/v10_reader.h"
#include "tool_test_support.h"

namespace {

using namespace v10_test;

// Three vertices of a triangle, the start of most files below.
const Bytes kThree = test_support::TriangleVertices();

// A vertex count and n vertices along the x axis, (0,0,0), (1,0,0) and so on. The file stops
// there, without a polygon count.
std::vector<std::uint8_t> ManyVertices(int n) {
  std::vector<std::uint8_t> bytes = Words({n});
  for (int i = 0; i < n; ++i) bytes = Concat(bytes, Words({i, 0, 0}));
  return bytes;
}

// The same triangle n times over, 10 bytes each, so that nothing but the number of polygons is
// unusual. For n = 301 the file has 20 + 2 + 3010 = 3032 bytes.
std::vector<std::uint8_t> ManyTriangles(int n) {
  std::vector<std::uint8_t> bytes = Concat(kThree, Words({n}));
  for (int i = 0; i < n; ++i) bytes = Concat(bytes, Words({3, 0, 1, 2, 7}));
  return bytes;
}

// Files the reader refuses, one of each kind. The reader's own test holds
// what each message says; here check must pass it on word for word.
struct BadFile {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

// Test names and failure messages show the row by its name.
void PrintTo(const BadFile& c, std::ostream* os) {
  *os << c.name;
}

// Each row breaks one rule, close to its limit where there is one: 301 for 300, 21 corners for 20,
// corner number 3 where the vertices are 0 to 2. The rows are built at program start and use
// kThree, so kThree must stay defined above them in this file.
const BadFile kBadFiles[] = {
    {"ZeroLength", {}},
    {"EndsInsideAVertex", Words({1, 5})},
    {"EndsBeforeTheColour", Concat(kThree, Words({1, 3, 0, 1, 2}))},
    {"Over300Vertices", ManyVertices(301)},
    {"Over300Polygons", ManyTriangles(301)},
    {"Over20Corners", Concat(kThree, Words({1, 21}))},
    {"CornerNamesNoVertex", Concat(kThree, Words({1, 3, 0, 1, 3, 7}))},
    {"PolygonsWithoutVertices", Words({0, 1, 0, 7})},
};

class CheckRefuses : public ::testing::TestWithParam<BadFile> {};

// The expected reason comes from calling ReadV10 here on the same bytes, so a reworded message
// needs no change in this test. Standard error is compared whole: a second line or a missing file
// name fails it.
TEST_P(CheckRefuses, ExitOneWithTheReadersReason) {
  ScratchDir dir;
  const std::string file = dir / "bad.v10";
  WriteBytes(file, GetParam().bytes);
  static ObjectTYPE refused;
  const V10ReadResult read = ReadV10(GetParam().bytes, refused);
  ASSERT_FALSE(read.ok);
  const RunResult r = RunV10({"check", file}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "v10: " + file + ": " + read.message + "\n");
  EXPECT_EQ(r.out, "");
}

// The row names become part of the test names, so they must be unique and hold nothing but
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Malformed, CheckRefuses, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Keeps the signs of the stock cube's coordinates and replaces their size, so the corners lie at
// (±h, ±h, ±h), a distance of h times the root of 3 from the origin.
v10::V10Mesh Cube(int h) {
  v10::V10Mesh cube = *v10::MakeShape("cube");
  for (auto& v : cube.vertices)
    for (auto& c : v) c = static_cast<std::int16_t>(c > 0 ? h : -h);
  return cube;
}

// Reversing the order of the corners turns a polygon's facing round, while its positions and
// corner count stay as they were.
v10::V10Mesh InsideOut(v10::V10Mesh mesh) {
  for (auto& p : mesh.polygons) std::reverse(p.corners.begin(), p.corners.end());
  return mesh;
}

// One added vertex earns two warnings: it repeats the position of vertex 0, and no polygon names
// it. A cube then has 9 vertices, the "of 9" in the table below.
v10::V10Mesh WithExtraVertex(v10::V10Mesh mesh) {
  mesh.vertices.push_back(mesh.vertices[0]);
  return mesh;
}

// Adds two polygons to the cube's six, hence the "of 8" in the table. The added midpoint is
// written for Cube(170); with another size it would not lie on the edge between vertices 0 and 1.
v10::V10Mesh WithBrokenPolygons(v10::V10Mesh mesh) {
  mesh.polygons.push_back({{0, 1}, 1});
  // Corners 0 and 1 and the middle of their edge, then the rest: the lead is a line.
  mesh.vertices.push_back({0, -170, -170});
  // The index of the vertex just added: 8 for a cube, whose own vertices are 0 to 7.
  const auto mid = static_cast<std::int16_t>(mesh.vertices.size() - 1);
  mesh.polygons.push_back({{0, mid, 1, 5, 4}, 1});
  return mesh;
}

struct Warned {
  const char* name;
  // A function rather than a mesh, so the shape is made when its test runs and not while the table
  // is being initialised.
  std::function<v10::V10Mesh()> make;
  std::vector<std::string> warnings;  // parts of standard error, in order
  // Texts that must appear nowhere in standard error, to catch a warning given without cause.
  std::vector<std::string> absent;
};

// Test names and failure messages show the row by its name.
void PrintTo(const Warned& c, std::ostream* os) {
  *os << c.name;
}

// The sizes are chosen by the distance of the corners: 170 gives about 294, 260 about 450, and 700
// about 1212, which is past the 1023 units of the range warning. A changed size may move a row
// into another warning's range.
const Warned kWarned[] = {
    {"Clean", [] { return Cube(170); }, {}, {"warning"}},
    {"InsideOut",
     [] { return InsideOut(Cube(170)); },
     {"6 of 6 polygons (100%) seem to face inward"},
     {"page"}},
    // Radius 450: sound, but the spin carries corners off the page.
    {"OffThePage", [] { return Cube(260); }, {"leaves the page: vertex "}, {"1023", "inward"}},
    {"BeyondSound",
     [] { return Cube(700); },
     {"8 of 8 vertices lie farther than 1023 units", "leaves the page"},
     {}},
    {"RepeatedAndUnused",
     [] { return WithExtraVertex(Cube(170)); },
     {"1 of 9 vertices repeat the position", "1 of 9 vertices belong to no polygon"},
     {"page"}},
    {"NeverDrawn",
     [] { return WithBrokenPolygons(Cube(170)); },
     {"1 of 8 polygons have fewer than 3 corners",
      "1 of 8 polygons have their first three corners on one line"},
     {}},
};

class CheckWarns : public ::testing::TestWithParam<Warned> {};

// Warnings go to standard error, yet the command still succeeds and prints its line for the file
// on standard output.
TEST_P(CheckWarns, WarningsLeaveTheStatusZero) {
  ScratchDir dir;
  const std::string file = dir / "object.v10";
  WriteBytes(file, v10::EncodeV10(GetParam().make()));
  const RunResult r = RunV10({"check", file}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  std::size_t from = 0;
  for (const std::string& w : GetParam().warnings) {
    const std::size_t at = r.err.find(w, from);
    EXPECT_NE(at, std::string::npos) << "missing '" << w << "' in\n" << r.err;
    // The next search starts where this match began, which enforces the order of the warnings.
    // Starting at the match and not after it lets two expected parts share text.
    if (at != std::string::npos) from = at;
  }
  for (const std::string& a : GetParam().absent)
    EXPECT_EQ(r.err.find(a), std::string::npos) << r.err;
  EXPECT_NE(r.out.find(file + ": "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Objects, CheckWarns, ::testing::ValuesIn(kWarned),
                         [](const auto& info) { return std::string(info.param.name); });

// The bad file comes first, so the lines for the other two prove that checking went on. The one
// failure still decides the exit status.
TEST(Check, GoesOnAfterABadFileAndFailsAtTheEnd) {
  ScratchDir dir;
  WriteBytes(dir / "bad.v10", Words({1, 5}));
  WriteBytes(dir / "good.v10", v10::EncodeV10(Cube(100)));
  // A count of 0x8000 is negative: no vertices, and the file is fine.
  WriteBytes(dir / "negative.v10", Words({0x8000, 0}));
  const RunResult r =
      RunV10({"check", dir / "bad.v10", dir / "good.v10", dir / "negative.v10"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(dir / "good.v10" + ": ok (8 vertices, 6 polygons)"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(dir / "negative.v10" + ": 1 warning (0 vertices, 0 polygons)"),
            std::string::npos)
      << r.out;
  // Two words are 4 bytes, a vertex count and one x; the data ends at offset 4, where y should
  // begin.
  EXPECT_NE(r.err.find("v10: " + dir / "bad.v10" + ": offset 4"), std::string::npos) << r.err;
}

// Wrong usage ends with 2, unlike the 1 for a file that is refused, so a script can tell the two
// apart. Asking for help is a success and prints to standard output.
TEST(Check, UsageErrors) {
  ScratchDir dir;
  EXPECT_EQ(RunV10({"check"}, dir.path()).status, 2);
  EXPECT_EQ(RunV10({"check", "--strict", "x.v10"}, dir.path()).status, 2);
  const RunResult help = RunV10({"check", "--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: v10 check FILE..."), std::string::npos);
}

// The page test follows the spin for kSpinCycle frames: frame 361 turns the
// object as frame 1 did, and no earlier frame does.
TEST(Spin, RepeatsAfterTheCycle) {
  // The spin works on the global Object, so it is cleared first to start from zero angles whatever
  // ran before.
  Object = {};
  StepSpin();
  const ObjectTYPE first = Object;
  for (int frame = 2; frame <= v10::kSpinCycle; ++frame) {
    StepSpin();
    // A frame counts as a repeat when all three angles agree; one or two of them may come back to
    // their first values earlier.
    ASSERT_FALSE(Object.Ax == first.Ax && Object.Ay == first.Ay && Object.Az == first.Az)
        << "frame " << frame;
  }
  StepSpin();
  EXPECT_EQ(Object.Ax, first.Ax);
  EXPECT_EQ(Object.Ay, first.Ay);
  EXPECT_EQ(Object.Az, first.Az);
}

// The largest cube that stays on the page, and one unit more: the page test
// is exact, not a bound by radius.
TEST(Spin, PageTestIsExactToTheUnit) {
  // Tries each size from 200 to 300 and keeps the last one that stays on the page. The two bounds
  // asserted afterwards show that the range held sizes of both kinds, so largest + 1 was tried too
  // and did leave.
  int largest = 0;
  for (int h = 200; h <= 300; ++h) {
    ASSERT_TRUE(ReadV10(v10::EncodeV10(Cube(h)), Object).ok);
    if (!v10::FollowSpinOnPage().leaves) largest = h;
  }
  ASSERT_GT(largest, 200);
  ASSERT_LT(largest, 300);
  ASSERT_TRUE(ReadV10(v10::EncodeV10(Cube(largest + 1)), Object).ok);
  const v10::PageExit exit = v10::FollowSpinOnPage();
  ASSERT_TRUE(exit.leaves);
  // Run the driver itself up to that frame: the vertex is where the test said.
  ASSERT_TRUE(ReadV10(v10::EncodeV10(Cube(largest + 1)), Object).ok);
  // The object was read again just above, so the drawing starts from the file and not from what
  // the page test left behind. exit.frame counts from 1: after that many calls the vertex should
  // be at the column and line reported.
  StartHeadlessScene();
  for (int f = 0; f < exit.frame; ++f) DrawNextFrame();
  EXPECT_EQ(Object.Vertex[exit.vertex].Vsx, exit.column);
  EXPECT_EQ(Object.Vertex[exit.vertex].Vsy, exit.line);
}

TEST(Info, CountsBoxRadiusAndSizes) {
  ScratchDir dir;
  WriteBytes(dir / "cylinder.v10", v10::EncodeV10(*v10::MakeShape("cylinder")));
  const RunResult r = RunV10({"info", dir / "cylinder.v10"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The cylinder has two rings of 16 vertices, 16 sides of 4 corners and 2 caps of 16, hence 32
  // vertices and 18 polygons. 32 of 300 is 10.67%, shown as 11%. The radius is matched up to its
  // decimal point, leaving the decimals open.
  for (const char* part : {"vertices        32 of 300 (11%)", "polygons        18 of 300 (6%)",
                           "at most 16 of 20 in one polygon", "z -210..210", "4 corners: 16",
                           "16 corners: 2", "radius        290."})
    EXPECT_NE(r.out.find(part), std::string::npos) << part << " not in\n" << r.out;
  const RunResult bad = RunV10({"info", dir / "none.v10"}, dir.path());
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("v10: " + dir / "none.v10" + ": "), std::string::npos);
  // Several files, as check takes them: two that do not exist are two errors.
  EXPECT_EQ(RunV10({"info", "a.v10", "b.v10"}, dir.path()).status, 1);
}

// --- export and import again ---------------------------------------------

using Position = std::array<std::int16_t, 3>;

// Each polygon as the cycle of its corners' positions, starting at the least.
std::multiset<std::vector<Position>> PolygonShapes(const v10::V10Mesh& mesh,
                                                   const std::function<Position(Position)>& move) {
  // Vertex numbers and the starting corner may change on the way through another format, so
  // neither is compared. Positions P, Q, R and Q, R, P give the same cycle, but R, Q, P does not:
  // a polygon turned inside out is noticed. The multiset also counts equal polygons.
  std::multiset<std::vector<Position>> shapes;
  for (const auto& p : mesh.polygons) {
    std::vector<Position> cycle;
    for (std::int16_t c : p.corners) cycle.push_back(move(mesh.vertices[c]));
    std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
    shapes.insert(cycle);
  }
  return shapes;
}

struct RoundTrip {
  const char* shape;
  // Serves as the extension of the exported file, from which the command has to tell the format,
  // and as part of the test's name.
  const char* format;
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
  *os << c.shape << " as " << c.format;
}

class ExportRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Sends a shape out to another format and back through the real command, then compares it with the
// original moved to its box's centre.
TEST_P(ExportRoundTrip, KeepsVerticesAndPolygons) {
  ScratchDir dir;
  const v10::V10Mesh original = *v10::MakeShape(GetParam().shape);
  WriteBytes(dir / "in.v10", v10::EncodeV10(original));
  const std::string exported = dir / (std::string("out.") + GetParam().format);
  const RunResult e = RunV10({"export", dir / "in.v10", "-o", exported}, dir.path());
  ASSERT_EQ(e.status, 0) << e.err;

  // Import at the object's own radius: scale 1, moved by the box's centre.
  std::array<double, 3> centre{};
  for (int a = 0; a < 3; ++a) {
    int low = original.vertices[0][a], high = low;
    for (const auto& v : original.vertices)
      low = std::min<int>(low, v[a]), high = std::max<int>(high, v[a]);
    // Dividing by 2.0 keeps a half: a box from -170 to 171 has its centre at 0.5.
    centre[a] = (low + high) / 2.0;
  }
  double radius = 0;
  for (const auto& v : original.vertices)
    radius =
        std::max(radius, std::sqrt(std::pow(v[0] - centre[0], 2) + std::pow(v[1] - centre[1], 2) +
                                   std::pow(v[2] - centre[2], 2)));
  char radius_text[40];
  // Seventeen significant digits are enough for a double to be read back unchanged. A rounded
  // radius would make the scale differ slightly from 1 and could shift a coordinate by a unit.
  std::snprintf(radius_text, sizeof radius_text, "%.17g", radius);
  const RunResult i =
      RunV10({"import", exported, "-o", dir / "back.v10", "--radius", radius_text}, dir.path());
  ASSERT_EQ(i.status, 0) << i.err;
  ObjectTYPE back_object{};
  ASSERT_TRUE(ReadV10(SlurpBytes(dir / "back.v10"), back_object).ok);
  const v10::V10Mesh back = v10::MeshFromObject(back_object);

  // Applies to an original vertex the shift that import should have made. lround takes halves away
  // from zero: 10 with a centre of 0.5 gives 9.5 and so 10.
  auto move = [&](Position v) {
    Position m;
    for (int a = 0; a < 3; ++a) m[a] = static_cast<std::int16_t>(std::lround(v[a] - centre[a]));
    return m;
  };
  std::set<Position> want, got(back.vertices.begin(), back.vertices.end());
  for (const auto& v : original.vertices) want.insert(move(v));
  // Sets ignore order and repeats, so the count on the next line is needed to catch a vertex
  // written twice.
  EXPECT_EQ(got, want);
  EXPECT_EQ(back.vertices.size(), original.vertices.size());
  EXPECT_EQ(PolygonShapes(back, [](Position p) { return p; }), PolygonShapes(original, move));
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportRoundTrip,
                         ::testing::Values(RoundTrip{"cube", "obj"}, RoundTrip{"cube", "ply"},
                                           RoundTrip{"cube", "stl"}, RoundTrip{"cylinder", "obj"},
                                           RoundTrip{"cylinder", "stl"}, RoundTrip{"torus", "ply"},
                                           RoundTrip{"sphere", "obj"}, RoundTrip{"gem", "stl"},
                                           RoundTrip{"star", "ply"}),
                         [](const auto& info) {
                           return std::string(info.param.shape) + "_" + info.param.format;
                         });

// Exit status 2 stands for a command line that cannot work, an unknown extension or no -o, and 1
// for trouble with the files themselves.
TEST(Export, RefusesWhatItCannotWrite) {
  ScratchDir dir;
  WriteBytes(dir / "in.v10", v10::EncodeV10(Cube(100)));
  EXPECT_EQ(RunV10({"export", dir / "in.v10", "-o", dir / "out.fbx"}, dir.path()).status, 2);
  EXPECT_EQ(RunV10({"export", dir / "in.v10"}, dir.path()).status, 2);
  const RunResult missing = RunV10({"export", dir / "none.v10", "-o", dir / "o.obj"}, dir.path());
  EXPECT_EQ(missing.status, 1);
  // A failed export must not leave an output file behind that looks like a result.
  EXPECT_FALSE(std::filesystem::exists(dir / "o.obj"));
  // One polygon of two corners, 0 and 1, in colour 7: the file can be read, but it has no face to
  // write as a triangle.
  WriteBytes(dir / "flat.v10", Concat(kThree, Words({1, 2, 0, 1, 7})));
  const RunResult flat = RunV10({"export", dir / "flat.v10", "-o", dir / "f.stl"}, dir.path());
  EXPECT_EQ(flat.status, 1);
  EXPECT_NE(flat.err.find("no polygon of three corners or more"), std::string::npos) << flat.err;
  // The input is good here and the output's folder does not exist, so the message must name the
  // output path.
  const RunResult folder =
      RunV10({"export", dir / "in.v10", "-o", dir / "no/such/o.obj"}, dir.path());
  EXPECT_EQ(folder.status, 1);
  EXPECT_NE(folder.err.find("v10: " + dir / "no/such/o.obj" + ": "), std::string::npos)
      << folder.err;
}

}  // namespace
