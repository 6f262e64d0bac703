// The mesh is read in a child process: what the child sends back arrives
// whole, and a child that crashes or runs out of memory is told apart from
// one that refuses the file.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "mesh/mesh_reader.h"
#include "tool_test_support.h"

namespace {

using namespace v10_test;

TEST(MeshReader, TrianglesComeBackWhole) {
  std::vector<double> heard;
  v10::TriangleSoup soup;
  const v10::MeshRead read = v10::ReadInChild(
      [](v10::TriangleSoup& s, std::string&, const v10::Progress& progress) {
        for (std::uint32_t i = 0; i < 30000; ++i) s.positions.push_back({1.0 * i, 2.0, 3.0});
        for (std::uint32_t i = 0; i + 2 < 30000; ++i) s.triangles.push_back({i, i + 1, i + 2});
        progress(0.5);
        return true;
      },
      soup, [&](double f) { heard.push_back(f); });
  ASSERT_EQ(read.outcome, v10::ReadOutcome::kRead) << read.error;
  ASSERT_EQ(soup.positions.size(), 30000u);
  ASSERT_EQ(soup.triangles.size(), 29998u);
  EXPECT_EQ(soup.positions[29999].x, 29999.0);
  EXPECT_EQ(soup.triangles[29997][2], 29999u);
  EXPECT_EQ(heard, std::vector<double>{0.5});
}

TEST(MeshReader, ARefusalKeepsItsReason) {
  v10::TriangleSoup soup;
  const v10::MeshRead read = v10::ReadInChild(
      [](v10::TriangleSoup&, std::string& error, const v10::Progress&) {
        error = "no such format";
        return false;
      },
      soup);
  EXPECT_EQ(read.outcome, v10::ReadOutcome::kRefused);
  EXPECT_EQ(v10::ReadFailure(read), "no such format");
}

TEST(MeshReader, ACrashIsNamedBySignal) {
  v10::TriangleSoup soup;
  // abort(): the sanitizers leave SIGABRT to its default action.
  const v10::MeshRead read = v10::ReadInChild(
      [](v10::TriangleSoup&, std::string&, const v10::Progress&) -> bool { std::abort(); }, soup);
  EXPECT_EQ(read.outcome, v10::ReadOutcome::kCrashed);
  EXPECT_EQ(v10::ReadFailure(read),
            "the mesh reader failed (signal " + std::to_string(SIGABRT) + ")");
  EXPECT_TRUE(soup.triangles.empty());
}

TEST(MeshReader, AnEndlessLoopRunsOutOfTime) {
  v10::TriangleSoup soup;
  const v10::MeshRead read = v10::ReadInChild(
      [](v10::TriangleSoup&, std::string&, const v10::Progress&) -> bool {
        std::atomic<unsigned> spin{0};
        for (;;) spin.fetch_add(1, std::memory_order_relaxed);
      },
      soup, {}, {.cpu_seconds = 1});
  EXPECT_EQ(read.outcome, v10::ReadOutcome::kTooLong);
  EXPECT_EQ(v10::ReadFailure(read), "the mesh reader did not finish (it ran out of time)");
}

// Waiting without working takes no processor time: the clock stops it.
TEST(MeshReader, AnEndlessWaitRunsOutOfTime) {
  v10::TriangleSoup soup;
  const v10::MeshRead read = v10::ReadInChild(
      [](v10::TriangleSoup&, std::string&, const v10::Progress&) -> bool {
        for (;;) pause();
      },
      soup, {}, {.cpu_seconds = 1});
  EXPECT_EQ(read.outcome, v10::ReadOutcome::kTooLong);
  EXPECT_TRUE(soup.triangles.empty());
}

TEST(MeshReader, AnAllocationThatCannotBeMetIsOutOfMemory) {
  if (!v10::AllocationFailuresAreCaught()) GTEST_SKIP() << "the sanitizers end the process";
  v10::TriangleSoup soup;
  const v10::MeshRead read = v10::ReadInChild(
      [](v10::TriangleSoup& s, std::string&, const v10::Progress&) {
        // Far more than any machine has, reserved in one go as a hostile
        // count in a file header would make a reader do.
        s.positions.reserve(std::size_t{1} << 40);
        return true;
      },
      soup);
  EXPECT_EQ(read.outcome, v10::ReadOutcome::kOutOfMemory);
  EXPECT_EQ(v10::ReadFailure(read), "out of memory");
}

// Memory this process has in use, from /proc.
std::size_t OwnResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGE_SIZE));
}

// The ceiling is memory in use: a reader that fills memory is stopped near
// it, and one that only reserves address space is not stopped at all.
TEST(MeshReader, AReaderThatFillsMemoryIsStoppedAtTheCeiling) {
  const std::size_t ceiling = OwnResidentBytes() + (std::size_t{96} << 20);
  v10::TriangleSoup soup;
  const v10::MeshRead read = v10::ReadInChild(
      [](v10::TriangleSoup&, std::string&, const v10::Progress&) -> bool {
        std::vector<std::vector<char>> blocks;
        for (;;) blocks.emplace_back(std::size_t{8} << 20, 'x');
      },
      soup, {}, {.memory_bytes = ceiling});
  EXPECT_EQ(read.outcome, v10::ReadOutcome::kOutOfMemory);
}

TEST(MeshReader, AddressSpaceReservedButUnusedIsNotCounted) {
  const std::size_t ceiling = OwnResidentBytes() + (std::size_t{96} << 20);
  v10::TriangleSoup soup;
  const v10::MeshRead read = v10::ReadInChild(
      [](v10::TriangleSoup& s, std::string&, const v10::Progress&) {
        // Twenty times the ceiling's room, of which a page is used.
        const std::size_t size = std::size_t{2} << 30;
        void* reserved =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (reserved == MAP_FAILED) return false;
        static_cast<char*>(reserved)[0] = 1;
        s.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        s.triangles = {{0, 1, 2}};
        munmap(reserved, size);
        return true;
      },
      soup, {}, {.memory_bytes = ceiling});
  EXPECT_EQ(read.outcome, v10::ReadOutcome::kRead) << v10::ReadFailure(read);
  EXPECT_EQ(soup.triangles.size(), 1u);
}

TEST(MeshReader, CeilingIsFourGibibytesOrHalfTheMemory) {
  EXPECT_LE(v10::MemoryCeiling(), std::size_t{4} << 30);
  EXPECT_GE(v10::MemoryCeiling(), std::size_t{64} << 20);
}

// The reader's child dies with the process that started it, by whatever
// signal that one ends: none is left reading on its own.
TEST(MeshReader, TheChildDiesWithItsParent) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t parent = fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    close(report[0]);
    v10::TriangleSoup soup;
    v10::ReadInChild(
        [&](v10::TriangleSoup&, std::string&, const v10::Progress&) -> bool {
          const pid_t self = getpid();
          (void)!write(report[1], &self, sizeof self);
          for (;;) pause();
        },
        soup);
    _exit(0);
  }
  close(report[1]);
  pid_t child = 0;
  ASSERT_EQ(read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  close(report[0]);
  ASSERT_EQ(kill(parent, SIGKILL), 0);
  ASSERT_EQ(waitpid(parent, nullptr, 0), parent);
  EXPECT_TRUE(GoneWithin(child, std::chrono::seconds(1)));
}

// Files that made the mesh library crash or grow without bound, from
// Debian's assimp-testmodels, and a PLY of 178 bytes that claims two
// thousand million vertices.
struct HostileMesh {
  const char* name;
  const char* file;     // under the models folder, or "" for the PLY written here
  const char* message;  // the end of the error line; "" when it imports
};

void PrintTo(const HostileMesh& c, std::ostream* os) {
  *os << c.name;
}

const HostileMesh kHostileMeshes[] = {
    {"RawWithColor", "RAW/WithColor.raw", ""},
    {"RawWithTexture", "RAW/WithTexture.raw", ""},
    {"OpenGexCamera", "OpenGEX/camera.ogex", ""},
    {"OpenGexCollada", "OpenGEX/collada.ogex", ""},
    {"OffOutOfMemory", "invalid/OutOfMemory.off",
     ": the file is broken: reading it would take far more memory than 309 bytes of mesh can "
     "need\n"},
    {"PlyTwoBillionVertices", "",
     ": the file is broken: reading it would take far more memory than 178 bytes of mesh can "
     "need\n"},
};

class HostileMeshes : public ::testing::TestWithParam<HostileMesh> {};

TEST_P(HostileMeshes, NoCrashAndNoRunawayMemory) {
  const HostileMesh& c = GetParam();
  const bool runaway = std::string(c.message).find("memory") != std::string::npos;
  if (runaway && !v10::AllocationFailuresAreCaught())
    GTEST_SKIP() << "the sanitizers end the process on a huge allocation";
  ScratchDir dir;
  std::string mesh = std::string("/usr/share/assimp/models/") + c.file;
  if (std::string(c.file).empty()) {
    mesh = dir / "huge.ply";
    WriteText(mesh,
              "ply\nformat binary_little_endian 1.0\nelement vertex 2000000000\n"
              "property float x\nproperty float y\nproperty float z\nelement face 1\n"
              "property list uchar int vertex_indices\nend_header\n");
  } else if (!std::filesystem::exists(mesh)) {
    GTEST_SKIP() << mesh << " is not installed";
  }
  const RunResult r = RunV10({"import", mesh, "-o", dir / "out.v10"}, dir.path());
  if (std::string(c.message).empty()) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(RunV10({"check", dir / "out.v10"}, dir.path()).status, 0);
  } else {
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "v10: " + mesh + c.message);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.v10"));
  }
}

INSTANTIATE_TEST_SUITE_P(Models, HostileMeshes, ::testing::ValuesIn(kHostileMeshes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A refused file is told what is wrong with it, in terms of the file; the
// library's own words may follow in brackets, never stand alone.
struct RefusedMesh {
  const char* name;
  const char* file;     // under the models folder, or written here when `bytes` is set
  std::string bytes;    // the file's content, when written here
  const char* message;  // what follows "v10: FILE: "
};

void PrintTo(const RefusedMesh& c, std::ostream* os) {
  *os << c.name;
}

std::string Binary(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s += p;
  return s;
}

const std::string kPlyHead =
    "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
    "property float y\nproperty float z\nelement face 1\nproperty list uchar int "
    "vertex_indices\nend_header\n";

const RefusedMesh kRefusedMeshes[] = {
    {"PointCloudPly", "PLY/points.ply", "",
     "the file has no faces: only points or lines, or nothing at all"},
    {"PointCloudObj", "OBJ/point_cloud.obj", "",
     "the file has no faces: only points or lines, or nothing at all"},
    {"LinesObj", "OBJ/testline.obj", "",
     "the file has no faces: only points or lines, or nothing at all"},
    {"EmptyObj", "invalid/empty.obj", "", "the file is empty"},
    {"FaceIndexObj", "invalid/malformed.obj", "",
     "the file is malformed: a face names a vertex that does not exist (assimp: OBJ: Invalid "
     "face index)"},
    {"MissingBuffer", "glTF2/MissingBin/BoxTextured.gltf", "",
     "a file that it names cannot be read (assimp: GLTF: could not open referenced file "
     "\"BoxTextured0.bin\")"},
    {"TerrainCutShort", "TER/RealisticTerrain.ter", "",
     "the file is cut short: it ends before the data it announces (assimp: End of file or read "
     "limit was reached)"},
    {"SequencesOnly", "MDL/MDL (HL1)/man01.mdl", "",
     "the file holds animation sequences, not a model (assimp: Impossible to properly load a "
     "model from an MDL sequence file)"},
    {"Picture", "OBJ/SpiderTex.jpg", "", "a picture, not a mesh"},
    {"NoMeshFormat", "AMF/README", "", "not a mesh in any format that can be read"},
    {"WrongType", "glTF2/wrongTypes/badArray.gltf", "",
     "the file is malformed: a field has the wrong type (assimp: Member \"primitives\" was not "
     "of type \"array\" when reading meshes[0] (Mesh))"},
    {"HugeCountsOff", "invalid/OutOfMemory.off", "",
     "the file is broken: reading it would take far more memory than 309 bytes of mesh can "
     "need"},
    // Written here: what a cut-off download or a slip of the editor leaves.
    {"BinaryStlCutShort", "",
     Binary({std::string(80, '\0'), std::string("\x64\0\0\0", 4), std::string(50, '\0')}),
     "the file is cut short or broken: it is neither text nor whole binary STL (assimp: Failed "
     "to determine STL storage representation for cut.stl)"},
    {"PlyUnknownFormat", "", "ply\nformat nonsense 9.9\nelement vertex 3\nend_header\n",
     "the file's header is broken: it does not start as its format must (assimp: Invalid .ply "
     "file: Unknown file format)"},
    {"PlyOnlyPoints", "",
     "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
     "property float z\nend_header\n0 0 0\n1 0 0\n0 1 0\n",
     "the file has no faces: only points or lines, or nothing at all"},
    {"OffHugeCounts", "", "OFF\n2000000000 2000000000 0\n0 0 0\n",
     "the file is broken: reading it would take far more memory than 34 bytes of mesh can need"},
    {"ObjOfZeros", "", std::string(300, '\0'),
     "the file has no faces: nothing in it has a surface"},
    {"EmptyStl", "", "", "the file is empty"},
};

class RefusedMeshes : public ::testing::TestWithParam<RefusedMesh> {};

TEST_P(RefusedMeshes, SayWhatIsWrongWithTheFile) {
  const RefusedMesh& c = GetParam();
  const bool runaway = std::string(c.message).find("memory") != std::string::npos;
  if (runaway && !v10::AllocationFailuresAreCaught())
    GTEST_SKIP() << "the sanitizers end the process on a huge allocation";
  ScratchDir dir;
  std::string mesh = std::string("/usr/share/assimp/models/") + c.file;
  if (std::string(c.file).empty()) {
    // Named by its test, with the ending its content is meant to have; a
    // name without a folder, as typed in the folder it is in.
    const std::string name = std::string(c.name);
    mesh = name.starts_with("Binary") || name == "EmptyStl" ? "cut.stl"
           : name.starts_with("Ply")                        ? "cut.ply"
           : name.starts_with("Off")                        ? "cut.off"
                                                            : "cut.obj";
    WriteText(dir / mesh, c.bytes);
  } else if (!std::filesystem::exists(mesh)) {
    GTEST_SKIP() << mesh << " is not installed";
  }
  const RunResult r = RunV10({"import", mesh, "-o", dir / "out.v10"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "v10: " + mesh + ": " + c.message + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.v10"));
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedMeshes, ::testing::ValuesIn(kRefusedMeshes),
                         [](const auto& info) { return std::string(info.param.name); });

// Every refusal of the library's collection of broken files is in our
// words, and none of a file so small blames the memory.
TEST(RefusedMeshes, NoneOfTheBrokenCollectionIsLeftToTheLibrarysWords) {
  const std::filesystem::path invalid = "/usr/share/assimp/models/invalid";
  if (!std::filesystem::exists(invalid)) GTEST_SKIP() << invalid << " is not installed";
  ScratchDir dir;
  int refused = 0;
  for (const auto& e : std::filesystem::directory_iterator(invalid)) {
    const RunResult r = RunV10({"import", e.path(), "-o", dir / "out.v10"}, dir.path());
    if (r.status == 0) continue;
    ++refused;
    SCOPED_TRACE(e.path().string());
    EXPECT_EQ(r.status, 1);
    const std::string said = r.err.substr(std::min(r.err.size(), e.path().string().size() + 7));
    EXPECT_TRUE(said.starts_with("the file ") || said.starts_with("not a mesh") ||
                said.starts_with("a picture") || said.starts_with("a file that it names"))
        << r.err;
    EXPECT_EQ(r.err.find("out of memory"), std::string::npos) << r.err;
  }
  EXPECT_GE(refused, 10);
}

}  // namespace
