// v10 import: meshes that the tests write, fitted and checked for what the
// demo needs; and real models of several formats, if they are installed.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <numeric>
#include <set>

#include "mesh/mesh_fit.h"
#include "mesh/obj_reader.h"
#include "mesh/object_report.h"
#include "mesh/page_holes.h"
#include "mesh/scene_io.h"
#include "object/v10_reader.h"
#include "tool_test_support.h"

namespace {

using v10::Vec3;
using namespace v10_test;

constexpr double kTau = 2 * std::numbers::pi;

// --- meshes the tests write ------------------------------------------------

struct Shape {
  std::vector<Vec3> points;
  std::vector<std::vector<int>> faces;  // counter-clockwise seen from outside
};

Shape Prism(int sides, Vec3 centre, double radius, double height) {
  Shape s;
  for (int z = 0; z < 2; ++z)
    for (int i = 0; i < sides; ++i) {
      const double u = kTau * i / sides;
      s.points.push_back(centre + Vec3{radius * std::cos(u), radius * std::sin(u),
                                       z == 0 ? -height / 2 : height / 2});
    }
  std::vector<int> bottom, top;
  for (int i = 0; i < sides; ++i) {
    const int j = (i + 1) % sides;
    s.faces.push_back({i, j, sides + j, sides + i});
    bottom.push_back(sides - 1 - i);
    top.push_back(sides + i);
  }
  s.faces.push_back(bottom);
  s.faces.push_back(top);
  return s;
}

Shape Cube(double h) {
  Shape s;
  for (int i = 0; i < 8; ++i) s.points.push_back({i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
  s.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  return s;
}

Shape UvSphere(int rings, int segments, double r) {
  Shape s;
  s.points.push_back({0, 0, r});
  for (int i = 1; i < rings; ++i)
    for (int k = 0; k < segments; ++k) {
      const double polar = std::numbers::pi * i / rings, around = kTau * k / segments;
      s.points.push_back({r * std::sin(polar) * std::cos(around),
                          r * std::sin(polar) * std::sin(around), r * std::cos(polar)});
    }
  s.points.push_back({0, 0, -r});
  const int bottom = static_cast<int>(s.points.size()) - 1;
  auto at = [&](int ring, int k) { return 1 + (ring - 1) * segments + (k % segments); };
  for (int k = 0; k < segments; ++k) {
    s.faces.push_back({0, at(1, k), at(1, k + 1)});
    for (int i = 1; i + 1 < rings; ++i) {
      s.faces.push_back({at(i, k), at(i + 1, k), at(i + 1, k + 1)});
      s.faces.push_back({at(i, k), at(i + 1, k + 1), at(i, k + 1)});
    }
    s.faces.push_back({bottom, at(rings - 1, k + 1), at(rings - 1, k)});
  }
  return s;
}

std::string Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// "x y z" and a line end, as every text format here writes a point.
std::string Coordinates(const Vec3& p) {
  return Number(p.x) + " " + Number(p.y) + " " + Number(p.z) + "\n";
}

std::string Obj(const Shape& s) {
  std::string out = "# written by the tests\n";
  for (const Vec3& p : s.points) out.append("v ").append(Coordinates(p));
  for (const auto& f : s.faces) {
    out += "f";
    for (int i : f) out.append(" ").append(std::to_string(i + 1));
    out += "\n";
  }
  return out;
}

// Every facet repeats its three corners, as STL always does.
std::string AsciiStl(const Shape& s) {
  std::string out = "solid test\n";
  for (const auto& f : s.faces)
    for (std::size_t k = 1; k + 1 < f.size(); ++k) {
      out += " facet normal 0 0 0\n  outer loop\n";
      for (int i : {f[0], f[k], f[k + 1]}) {
        out.append("   vertex ").append(Coordinates(s.points[i]));
      }
      out += "  endloop\n endfacet\n";
    }
  return out + "endsolid test\n";
}

// Faces whose index is in `inward` are written clockwise seen from outside.
std::string AsciiPly(const Shape& s, const std::vector<int>& inward) {
  std::string out = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(s.points.size()) +
                    "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                    std::to_string(s.faces.size()) +
                    "\nproperty list uchar int vertex_indices\nend_header\n";
  for (const Vec3& p : s.points) out.append(Coordinates(p));
  for (std::size_t k = 0; k < s.faces.size(); ++k) {
    std::vector<int> f = s.faces[k];
    if (std::find(inward.begin(), inward.end(), static_cast<int>(k)) != inward.end())
      std::reverse(f.begin(), f.end());
    out += std::to_string(f.size());
    for (int i : f) out.append(" ").append(std::to_string(i));
    out += "\n";
  }
  return out;
}

// --- what every imported object must be -------------------------------------

// Limits met, every polygon a proper one facing away from the centre (the
// inputs are convex), the farthest vertex at the radius, all on the page.
void ExpectShowsWell(const v10::V10Mesh& mesh, const v10::FitOptions& options, double radius) {
  EXPECT_LE(mesh.vertices.size(), static_cast<std::size_t>(options.max_vertices));
  EXPECT_LE(mesh.polygons.size(), static_cast<std::size_t>(options.max_polygons));
  double farthest = 0;
  for (const auto& v : mesh.vertices) farthest = std::max(farthest, v10::Length(v10::ToVec3(v)));
  EXPECT_NEAR(farthest, radius, 1.0);
  for (std::size_t k = 0; k < mesh.polygons.size(); ++k) {
    const auto& c = mesh.polygons[k].corners;
    ASSERT_GE(c.size(), 3u) << "polygon " << k;
    ASSERT_LE(c.size(), 20u) << "polygon " << k;
    std::vector<std::int16_t> sorted = c;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "polygon " << k;
    auto p = [&](int j) { return v10::ToVec3(mesh.vertices[c[j]]); };
    Vec3 centroid;
    for (std::size_t j = 0; j < c.size(); ++j) centroid = centroid + p(static_cast<int>(j));
    const Vec3 lead = v10::Cross(p(1) - p(0), p(2) - p(0));
    EXPECT_NE(lead, Vec3{}) << "polygon " << k << ": first three corners on a line";
    EXPECT_GT(v10::Dot(lead, centroid), 0) << "polygon " << k << " faces the centre";
  }
  const std::vector<std::uint8_t> bytes = v10::EncodeV10(mesh);
  ASSERT_TRUE(ReadV10(bytes, Object).ok);
  const v10::PageExit exit = v10::FollowSpinOnPage();
  EXPECT_FALSE(exit.leaves) << "vertex " << exit.vertex << " off the page on frame " << exit.frame;
  EXPECT_EQ(v10::CountInwardPolygons(mesh), 0u);
}

struct ImportCase {
  const char* name;
  const char* file;
  std::function<std::string()> write;
  v10::FitOptions options;
  int vertices;  // expected, or -1 when it depends on the simplifier
  int polygons;
  bool simplified;
};

// Test names and failure messages show the row by its name.
void PrintTo(const ImportCase& c, std::ostream* os) {
  *os << c.name;
}

const ImportCase kImportCases[] = {
    // 30 quads round a 30-gon prism, off centre and tiny: the caps come
    // back as 30-gons from their triangles and are cut into 20 + 12 corners.
    {"ObjQuadsAnd30Gon",
     "prism.obj",
     [] {
       return Obj(Prism(30, {5, -3, 2}, 1.2, 0.9));
     },
     {},
     60,
     34,
     false},
    // Three corners a facet, every position repeated: welded to 8, and the
    // two triangles of each side merged back into one quad.
    {"StlDuplicatedVertices", "cube.stl", [] { return AsciiStl(Cube(10)); }, {}, 8, 6, false},
    // Half of the faces clockwise: all turned to face outward.
    {"PlyInwardFaces",
     "cube.ply",
     [] {
       return AsciiPly(Cube(2), {0, 2, 5});
     },
     {},
     8,
     6,
     false},
    {"PlyAllInward",
     "all.ply",
     [] {
       return AsciiPly(Cube(2), {0, 1, 2, 3, 4, 5});
     },
     {},
     8,
     6,
     false},
    // 5,000 triangles: simplified until within the limits.
    {"Obj5000Triangles", "sphere.obj", [] { return Obj(UvSphere(51, 50, 40)); }, {}, -1, -1, true},
    {"LoweredLimits",
     "sphere.obj",
     [] { return Obj(UvSphere(51, 50, 40)); },
     {250, 40, 60},
     -1,
     -1,
     true},
};

class ImportTable : public ::testing::TestWithParam<ImportCase> {};

TEST_P(ImportTable, FitsAndShowsWell) {
  const ImportCase& c = GetParam();
  ScratchDir dir;
  WriteText(dir / c.file, c.write());
  v10::TriangleSoup soup;
  std::string error;
  ASSERT_TRUE(v10::LoadMeshFile(dir / c.file, soup, error)) << error;
  const v10::FitResult fit = v10::FitMesh(soup, c.options);
  ASSERT_TRUE(fit.ok) << fit.error;
  if (c.vertices >= 0) {
    EXPECT_EQ(fit.mesh.vertices.size(), static_cast<std::size_t>(c.vertices));
  }
  if (c.polygons >= 0) {
    EXPECT_EQ(fit.mesh.polygons.size(), static_cast<std::size_t>(c.polygons));
  }
  EXPECT_EQ(fit.report.simplify_passes > 0, c.simplified);
  ExpectShowsWell(fit.mesh, c.options, fit.report.radius);
  if (c.options.radius > 0) {
    EXPECT_EQ(fit.report.radius, c.options.radius);
  }
  // A mesh simplified to the full limits uses most of the budget.
  if (c.simplified && c.options.max_polygons == MaxPolygons) {
    EXPECT_TRUE(fit.mesh.polygons.size() >= 250 || fit.mesh.vertices.size() >= 280)
        << fit.mesh.vertices.size() << " vertices, " << fit.mesh.polygons.size() << " polygons";
    EXPECT_LT(fit.report.shape_error, v10::kShapeWarning * fit.report.radius);
  }
}

INSTANTIATE_TEST_SUITE_P(Meshes, ImportTable, ::testing::ValuesIn(kImportCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Import, CountsWhatItTurnedAndSimplified) {
  ScratchDir dir;
  WriteText(dir / "cube.ply", AsciiPly(Cube(2), {0, 2, 5}));
  v10::TriangleSoup soup;
  std::string error;
  ASSERT_TRUE(v10::LoadMeshFile(dir / "cube.ply", soup, error));
  EXPECT_EQ(v10::FitMesh(soup, {}).report.flipped, 6u);  // three quads, two triangles each

  WriteText(dir / "sphere.obj", Obj(UvSphere(51, 50, 40)));
  ASSERT_TRUE(v10::LoadMeshFile(dir / "sphere.obj", soup, error));
  const v10::FitResult fit = v10::FitMesh(soup, {});
  EXPECT_EQ(fit.report.input_triangles, 5000u);
  EXPECT_GT(fit.report.shape_error, 0);
  EXPECT_LT(fit.report.shape_error, 0.02 * fit.report.radius);
}

// Many separate parts: 64 balls of 180 triangles each on a ring. Every
// ball still shows, the ring keeps its outline, and the budget is used.
TEST(Import, ManyPartsKeepTheirShape) {
  v10::TriangleSoup soup;
  std::vector<Vec3> centres;
  for (int part = 0; part < 64; ++part) {
    const Shape ball = UvSphere(10, 10, 6);
    const double u = kTau * part / 64;
    centres.push_back({100 * std::cos(u), 100 * std::sin(u), 10 * std::sin(3 * u)});
    const auto base = static_cast<std::uint32_t>(soup.positions.size());
    for (const Vec3& p : ball.points) soup.positions.push_back(centres.back() + p);
    for (const auto& f : ball.faces)
      soup.triangles.push_back({base + static_cast<std::uint32_t>(f[0]),
                                base + static_cast<std::uint32_t>(f[1]),
                                base + static_cast<std::uint32_t>(f[2])});
  }
  const v10::FitResult fit = v10::FitMesh(soup, {});
  ASSERT_TRUE(fit.ok) << fit.error;
  EXPECT_TRUE(fit.mesh.polygons.size() >= 250 || fit.mesh.vertices.size() >= 280);
  EXPECT_LT(fit.report.shape_error, v10::kShapeWarning * fit.report.radius);
  // Each ball keeps a polygon near its centre.
  const double scale = fit.report.scale;
  for (std::size_t b = 0; b < centres.size(); ++b) {
    const Vec3 at = (centres[b] - fit.report.centre) * scale;
    const bool kept =
        std::any_of(fit.mesh.polygons.begin(), fit.mesh.polygons.end(), [&](const auto& p) {
          return v10::Length(v10::ToVec3(fit.mesh.vertices[p.corners[0]]) - at) < 8 * scale;
        });
    EXPECT_TRUE(kept) << "ball " << b;
  }
  ASSERT_TRUE(ReadV10(v10::EncodeV10(fit.mesh), Object).ok);
  EXPECT_FALSE(v10::FollowSpinOnPage().leaves);
  EXPECT_EQ(v10::CountInwardPolygons(fit.mesh), 0u);
}

// By default the object is as large as the page allows through the spin:
// one unit more and a vertex comes within the margin of an edge.
TEST(Import, FillsThePage) {
  v10::TriangleSoup soup;
  const Shape cube = Cube(1);
  for (const Vec3& p : cube.points) soup.positions.push_back(p);
  for (const auto& f : cube.faces) {
    const auto c = [&](int i) { return static_cast<std::uint32_t>(f[i]); };
    soup.triangles.push_back({c(0), c(1), c(2)});
    soup.triangles.push_back({c(0), c(2), c(3)});
  }
  const v10::FitResult fit = v10::FitMesh(soup, {});
  ASSERT_TRUE(fit.ok) << fit.error;
  EXPECT_FALSE(fit.report.radius_given);
  EXPECT_GT(fit.report.radius, 300);
  ASSERT_TRUE(ReadV10(v10::EncodeV10(fit.mesh), Object).ok);
  EXPECT_FALSE(v10::FollowSpinOnPage(v10::kPageMargin).leaves);
  v10::FitOptions larger;
  larger.radius = fit.report.radius + 1;
  const v10::FitResult over = v10::FitMesh(soup, larger);
  ASSERT_TRUE(over.ok);
  ASSERT_TRUE(ReadV10(v10::EncodeV10(over.mesh), Object).ok);
  EXPECT_TRUE(v10::FollowSpinOnPage(v10::kPageMargin).leaves);
}

// Node transforms are applied by walking the node graph: a mesh named by
// two nodes comes twice, each placed by the product of the transforms from
// the root down (here a translation over a scale).
TEST(Import, NodeTransformsPlaceEachInstance) {
  ScratchDir dir;
  WriteText(dir / "nodes.dae", R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
  <library_geometries>
    <geometry id="tri">
      <mesh>
        <source id="tri-pos">
          <float_array id="tri-pos-array" count="9">0 0 0 1 0 0 0 1 0</float_array>
          <technique_common>
            <accessor source="#tri-pos-array" count="3" stride="3">
              <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
            </accessor>
          </technique_common>
        </source>
        <vertices id="tri-vtx"><input semantic="POSITION" source="#tri-pos"/></vertices>
        <triangles count="1"><input semantic="VERTEX" source="#tri-vtx" offset="0"/><p>0 1 2</p></triangles>
      </mesh>
    </geometry>
  </library_geometries>
  <library_visual_scenes>
    <visual_scene id="scene">
      <node id="a"><translate>10 0 0</translate><instance_geometry url="#tri"/></node>
      <node id="b"><translate>0 5 0</translate>
        <node id="c"><scale>2 2 2</scale><instance_geometry url="#tri"/></node>
      </node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)");
  v10::TriangleSoup soup;
  std::string error;
  ASSERT_TRUE(v10::LoadMeshFile(dir / "nodes.dae", soup, error)) << error;
  ASSERT_EQ(soup.triangles.size(), 2u);
  std::set<std::array<double, 3>> got,
      want = {{10, 0, 0}, {11, 0, 0}, {10, 1, 0}, {0, 5, 0}, {2, 5, 0}, {0, 7, 0}};
  for (const Vec3& p : soup.positions) got.insert({p.x, p.y, p.z});
  EXPECT_EQ(got, want);
}

TEST(Import, DropsWhatRoundingFlattens) {
  // A sliver far thinner than a unit after scaling: rounded onto a line.
  v10::TriangleSoup soup;
  soup.positions = {{-100, 0, 0}, {100, 0, 0}, {0, 0.0001, 0}, {0, 0, 50}};
  soup.triangles = {{0, 1, 2}, {0, 1, 3}};
  const v10::FitResult fit = v10::FitMesh(soup, {});
  ASSERT_TRUE(fit.ok);
  EXPECT_EQ(fit.mesh.polygons.size(), 1u);
  EXPECT_EQ(fit.report.dropped, 1u);
  EXPECT_EQ(fit.mesh.vertices.size(), 3u);  // the sliver's own corner is gone with it
}

TEST(Import, RefusesWhatHasNoSurface) {
  v10::TriangleSoup soup;
  EXPECT_EQ(v10::FitMesh(soup, {}).error, "the mesh has no triangles");
  soup.positions = {{1, 1, 1}};
  soup.triangles = {{0, 0, 0}};
  EXPECT_FALSE(v10::FitMesh(soup, {}).ok);
}

TEST(ImportCommand, WritesTheObjectAndSaysWhatItDid) {
  ScratchDir dir;
  WriteText(dir / "sphere.obj", Obj(UvSphere(51, 50, 40)));
  const RunResult r = RunV10({"import", dir / "sphere.obj", "-o", dir / "out.v10"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("5000 triangles"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("simplified to"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("error"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");  // no progress bar when standard error is not a terminal
  const RunResult check = RunV10({"check", dir / "out.v10"}, dir.path());
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.err, "");
}

// One flat polygon of 100,000 corners, a seven-lobed star: imported whole,
// its outline kept within a few units. Under the address sanitizer every
// step runs many times slower, so there it has 4,000 corners, which take
// the same cut (any face over 1,024 corners) without a minute's wait.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kStarCorners = 4'000;
#else
constexpr int kStarCorners = 100'000;
#endif

TEST(ImportCommand, ImportsAPolygonOf100000Corners) {
  ScratchDir dir;
  Shape star;
  std::vector<int> face;
  for (int i = 0; i < kStarCorners; ++i) {
    const double a = kTau * i / kStarCorners, r = 1 + 0.3 * std::sin(7 * a);
    star.points.push_back({r * std::cos(a), r * std::sin(a), 0});
    face.push_back(i);
  }
  star.faces.push_back(face);
  WriteText(dir / "star.obj", Obj(star));
  const RunResult r = RunV10({"import", dir / "star.obj", "-o", dir / "out.v10"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(": " + std::to_string(kStarCorners - 2) + " triangles"), std::string::npos)
      << r.out;
  ObjectTYPE object{};
  ASSERT_TRUE(ReadV10(SlurpBytes(dir / "out.v10"), object).ok);
  EXPECT_GE(object.NumOfVertices, 200);
  EXPECT_EQ(r.err, "") << r.out;  // the shape error stays below the warning
}

// The measure of holes: black that the page's border does not reach.
TEST(PageHoles, CountsBlackEnclosedByColourOnly) {
  constexpr int kW = 8, kH = 6;
  std::vector<std::uint8_t> page(kW * kH, 0);
  EXPECT_EQ(v10::EnclosedBlackPixels(page, kW, kH), 0u);  // all background
  // A ring of colour round two black pixels, and black all round it.
  for (int y = 1; y <= 4; ++y)
    for (int x = 1; x <= 4; ++x) page[y * kW + x] = 7;
  page[2 * kW + 2] = page[3 * kW + 3] = 0;
  EXPECT_EQ(v10::EnclosedBlackPixels(page, kW, kH), 2u);
  // Corners touching do not join: only a side does.
  page[2 * kW + 3] = 0;
  EXPECT_EQ(v10::EnclosedBlackPixels(page, kW, kH), 3u);
  page[2 * kW + 4] = 0;  // a way out to the background round the ring
  EXPECT_EQ(v10::EnclosedBlackPixels(page, kW, kH), 0u);
}

// The enclosed black pixels of each frame of the whole spin of an object.
std::vector<std::size_t> SpinHoles(const ScratchDir& dir, const std::filesystem::path& object) {
  const RunResult r =
      RunV10({"render", object, "--frames", "360", "-o", dir / "spin.raw"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::uint8_t> pages = SlurpBytes(dir / "spin.raw");
  constexpr std::size_t kPage = 320 * 240;
  EXPECT_EQ(pages.size(), 360 * kPage);
  std::vector<std::size_t> holes;
  for (std::size_t f = 0; f + 1 <= pages.size() / kPage; ++f)
    holes.push_back(v10::EnclosedBlackPixels(
        std::span<const std::uint8_t>(pages).subspan(f * kPage, kPage), 320, 240));
  return holes;
}

// The most enclosed black pixels of any frame of the whole spin of an object.
std::size_t MostHolePixels(const ScratchDir& dir, const std::filesystem::path& object) {
  const std::vector<std::size_t> holes = SpinHoles(dir, object);
  return holes.empty() ? 0 : *std::max_element(holes.begin(), holes.end());
}

// Closed meshes, simplified or not, show no hole at any frame of the spin:
// every polygon faces outward and the surface stays closed. Where two
// polygons meet at the outline, the fill may leave a pixel between them;
// a polygon that faces inward opens a hole of dozens.
TEST(ImportCommand, ClosedMeshesShowNoHoleThroughTheSpin) {
  constexpr std::size_t kCrack = 2;
  const struct {
    const char* file;
    std::string text;
  } meshes[] = {
      {"sphere.obj", Obj(UvSphere(51, 50, 40))},
      {"prism.obj", Obj(Prism(30, {5, -3, 2}, 1.2, 0.9))},
      {"cube.stl", AsciiStl(Cube(10))},
  };
  for (const auto& mesh : meshes) {
    ScratchDir dir;
    WriteText(dir / mesh.file, mesh.text);
    ASSERT_EQ(RunV10({"import", dir / mesh.file, "-o", dir / "out.v10"}, dir.path()).status, 0);
    EXPECT_LE(MostHolePixels(dir, dir / "out.v10"), kCrack) << mesh.file;
  }
  // The measure finds a polygon turned inward.
  ScratchDir dir;
  WriteText(dir / "sphere.obj", Obj(UvSphere(51, 50, 40)));
  ASSERT_EQ(RunV10({"import", dir / "sphere.obj", "-o", dir / "out.v10"}, dir.path()).status, 0);
  ObjectTYPE object{};
  ASSERT_TRUE(ReadV10(SlurpBytes(dir / "out.v10"), object).ok);
  v10::V10Mesh turned = v10::MeshFromObject(object);
  std::reverse(turned.polygons[100].corners.begin(), turned.polygons[100].corners.end());
  const std::vector<std::uint8_t> bytes = v10::EncodeV10(turned);
  WriteText(dir / "turned.v10", std::string(bytes.begin(), bytes.end()));
  EXPECT_GT(MostHolePixels(dir, dir / "turned.v10"), 10 * kCrack);
}

struct CommandCase {
  const char* name;
  std::vector<std::string> args;  // "@" is replaced by the scratch folder
  int status;
  const char* message;  // part of standard error
};

// Test names and failure messages show the row by its name.
void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

const CommandCase kCommandCases[] = {
    {"MissingMesh", {"import", "@/none.obj", "-o", "@/out.v10"}, 1, "v10: @/none.obj: "},
    {"NotAMesh", {"import", "@/junk.obj", "-o", "@/out.v10"}, 1, "v10: @/junk.obj: "},
    {"NoOutput", {"import", "@/junk.obj"}, 2, "no output given"},
    {"RadiusTooLarge",
     {"import", "@/junk.obj", "-o", "@/o.v10", "--radius", "2000"},
     2,
     "--radius"},
    {"LimitAbove300",
     {"import", "@/junk.obj", "-o", "@/o.v10", "--max-polygons", "301"},
     2,
     "--max-polygons"},
    {"UnknownOption", {"import", "@/junk.obj", "--fast"}, 2, "unknown option '--fast'"},
};

class ImportCommandErrors : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ImportCommandErrors, ExitAndMessage) {
  ScratchDir dir;
  WriteText(dir / "junk.obj", "this is not a mesh\n\x01\x02\x03");
  std::vector<std::string> args = GetParam().args;
  auto place = [&](std::string s) {
    for (std::size_t at; (at = s.find('@')) != std::string::npos;)
      s.replace(at, 1, dir.path().string());
    return s;
  };
  for (std::string& a : args) a = place(a);
  const RunResult r = RunV10(args, dir.path());
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  EXPECT_NE(r.err.find(place(GetParam().message)), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.v10"));
}

INSTANTIATE_TEST_SUITE_P(Cli, ImportCommandErrors, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the tool's own reader of large OBJ files --------------------------------

// Each triangle as its three corners' positions, in order.
std::vector<std::array<std::array<double, 3>, 3>> Corners(const v10::TriangleSoup& soup) {
  std::vector<std::array<std::array<double, 3>, 3>> out;
  for (const v10::Triangle& t : soup.triangles) {
    std::array<std::array<double, 3>, 3> c;
    for (int k = 0; k < 3; ++k) {
      const Vec3 p = soup.positions[t[k]];
      c[k] = {p.x, p.y, p.z};
    }
    out.push_back(c);
  }
  return out;
}

struct ObjCase {
  const char* name;
  const char* text;
};

void PrintTo(const ObjCase& c, std::ostream* os) {
  *os << c.name;
}

const ObjCase kObjCases[] = {
    {"Triangles", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 3 4\n"},
    {"CornerForms", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nf 1/1 2/1/1 3//1\n"},
    {"CountedBack", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\nv 5 5 5\nf -4 -1 -2\n"},
    {"ConvexQuad", "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\nf 1 2 3 4\n"},
    {"EverythingElsePassedOver",
     "# a comment\r\nmtllib none.mtl\r\no thing\r\ng part\r\ns 1\r\nusemtl red\r\n"
     "v 0.5 -1e-3 2.25\r\nv 1 0 0\r\nv 0 1 0\r\nv 3 3 3\r\nl 1 4\r\np 4\r\n"
     "f 1 2 3\r\n"},
    {"NoFinalLineEnd", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3"},
};

class ObjReader : public ::testing::TestWithParam<ObjCase> {};

// The library's reader is the reference: the same triangles on the same
// positions, in the same order.
TEST_P(ObjReader, ReadsWhatTheLibraryReads) {
  ScratchDir dir;
  WriteText(dir / "mesh.obj", GetParam().text);
  v10::TriangleSoup ours, library;
  std::string error;
  ASSERT_TRUE(v10::ReadObjGeometry(dir / "mesh.obj", ours, error)) << error;
  ASSERT_TRUE(v10::LoadMeshFile(dir / "mesh.obj", library, error)) << error;
  EXPECT_EQ(Corners(ours), Corners(library));
  EXPECT_FALSE(ours.triangles.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, ObjReader, ::testing::ValuesIn(kObjCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A face of more corners is cut by the tool (the library cuts it
// otherwise, into other triangles of the same polygon), and a face may
// come before its vertices.
TEST(ObjReader, CutsPolygonsAndTakesAFaceBeforeItsVertices) {
  ScratchDir dir;
  WriteText(dir / "mesh.obj",
            "f 1 2 3 4 5 6\nv 3 0 1\nv 4 0 1\nv 5 1 1\nv 4 2 1\nv 3 2 1\nv 2.5 1 1\n");
  v10::TriangleSoup soup;
  std::string error;
  ASSERT_TRUE(v10::ReadObjGeometry(dir / "mesh.obj", soup, error)) << error;
  ASSERT_EQ(soup.triangles.size(), 4u);
  for (const v10::Triangle& t : soup.triangles) {
    for (std::uint32_t c : t) EXPECT_LT(c, 6u);
    const Vec3 n = v10::Cross(soup.positions[t[1]] - soup.positions[t[0]],
                              soup.positions[t[2]] - soup.positions[t[0]]);
    EXPECT_GT(n.z, 0);  // the polygon's own way round
  }
}

TEST(ObjReader, RefusesWhatNamesNoVertexOrIsNoNumber) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"v 0 0 0\nv 1 0 0\nf 1 2 3\n", "a face names a vertex that the file does not have"},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 -4\n",
       "a face names a vertex that the file does not have"},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", "a face names a vertex that the file does not have"},
      {"v 0 0 0\nv 1 zero 0\n", "a vertex on line 2 cannot be read"},
      {"v 0 0 0\nv 1 0\n", "a vertex on line 2 cannot be read"},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 x\n", "a face on line 4 cannot be read"},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99999999999999999999\n",
       "a face on line 4 cannot be read"},
      {"v 1e39 0 0\n", "a vertex on line 1 cannot be read"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    WriteText(dir / "mesh.obj", c.text);
    v10::TriangleSoup soup;
    std::string error;
    EXPECT_FALSE(v10::ReadObjGeometry(dir / "mesh.obj", soup, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// --- real models, when Debian's assimp-testmodels is installed --------------

const std::filesystem::path kModels = "/usr/share/assimp/models";

class RealModels : public ::testing::TestWithParam<const char*> {};

TEST_P(RealModels, ImportAndCheckClean) {
  const std::filesystem::path model = kModels / GetParam();
  if (!std::filesystem::exists(model)) GTEST_SKIP() << model << " is not installed";
  ScratchDir dir;
  const RunResult r = RunV10({"import", model.string(), "-o", dir / "out.v10"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no warning: the shape kept, every polygon outward
  const RunResult check = RunV10({"check", dir / "out.v10"}, dir.path());
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.err, "");  // no warning of any kind
}

// The engine scene, imported once for each test.
class RealScenes : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path model =
        kModels / "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";
    if (!std::filesystem::exists(model)) GTEST_SKIP() << model << " is not installed";
    import_ = RunV10({"import", model.string(), "-o", dir_ / "out.v10"}, dir_.path());
    ASSERT_EQ(import_.status, 0) << import_.err;
  }
  ScratchDir dir_;
  RunResult import_;
};

// A scene of many parts (110,336 triangles: cylinders, fins, bolts, a
// crankcase) uses the budget instead of collapsing to a few dozen polygons.
TEST_F(RealScenes, TheEngineUsesTheBudget) {
  const RunResult& r = import_;
  ObjectTYPE object{};
  ASSERT_TRUE(ReadV10(SlurpBytes(dir_ / "out.v10"), object).ok);
  EXPECT_GE(object.NumOfPolygons, 250) << r.out;
  EXPECT_EQ(r.err, "") << r.out;  // the shape error stays below the warning
}

// The number after `words` in the import's report.
double NumberAfter(const std::string& out, const std::string& words) {
  const std::size_t at = out.find(words);
  if (at == std::string::npos) return -1;
  return std::stod(out.substr(at + words.size()));
}

// Clustering the engine's many parts moves the corners of some faces
// together and leaves openings in the surface, through which the spin
// showed the black of the background (41,975 pixels over the spin). The
// source drawn whole, all its triangles culled as the demo culls, shows
// 1,584 such pixels where its own faces leave gaps: no more than that.
TEST_F(RealScenes, TheEngineShowsNoHoleWhereItHasAFace) {
  const RunResult& r = import_;
  const std::vector<std::size_t> holes = SpinHoles(dir_, dir_ / "out.v10");
  EXPECT_LE(std::accumulate(holes.begin(), holes.end(), std::size_t{0}), 1584u) << r.out;
  // The shape as near as the open surface was: 1.5% of the radius (1.48%
  // closed).
  const double error = NumberAfter(r.out, "shape error: ");
  const double radius = NumberAfter(r.out, "sized to a radius of ");
  ASSERT_GT(radius, 0) << r.out;
  EXPECT_GE(error, 0) << r.out;
  EXPECT_LE(error / radius, 0.016) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RealModels,
    ::testing::Values("OBJ/spider.obj", "STL/Spider_binary.stl", "PLY/cube.ply", "OFF/Cube.off",
                      "OFF/Wuson.off", "3DS/fels.3ds", "COB/dwarf.cob", "BLEND/Suzanne_248.blend",
                      "Collada/duck.dae", "glTF2/BoxTextured-glTF/BoxTextured.gltf",
                      "LWO/LWO2/hierarchy.lwo", "ASE/ThreeCubesGreen.ASE",
                      // polygons that once faced inward
                      "IFC/AC14-FZK-Haus.ifc", "OBJ/regr01.obj", "OBJ/regr_3429812.obj"),
    [](const auto& info) {
      std::string name = info.param;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
