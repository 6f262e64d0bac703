// What the commands do with awkward names: outputs that are links,
// devices, FIFOs or the input itself, names as long as a name can be;
// inputs that are not regular files; a standard output that cannot be
// written, that nobody reads any more, or that is a terminal; a run cut
// short by any signal, with or without unnamed temporary files.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>
#include <tuple>

#include "program.h"
#include "tool_test_support.h"

namespace {

using namespace v10_test;
namespace fs = std::filesystem;

const std::string kCube = std::string(SOURCE_DIR) + "/objects/cube.v10";

std::string Place(std::string s, const ScratchDir& dir) {
  for (std::size_t at; (at = s.find('@')) != std::string::npos;)
    s.replace(at, 1, dir.path().string());
  return s;
}

std::vector<std::string> Placed(const std::vector<std::string>& args, const ScratchDir& dir) {
  std::vector<std::string> out;
  for (const std::string& a : args) out.push_back(Place(a, dir));
  return out;
}

// A small mesh in the scratch folder, for import.
void WriteTetrahedron(const std::string& path) {
  WriteText(path, "v 0 0 1\nv 1 0 -1\nv -1 1 -1\nv -1 -1 -1\nf 1 2 3\nf 1 3 4\nf 1 4 2\nf 2 4 3\n");
}

// --- inputs -----------------------------------------------------------------

struct InputCase {
  const char* name;
  std::vector<std::string> args;  // "@" is the scratch folder; @/in names the input
  const char* input_kind;         // "fifo" or "dir"
  const char* message;
};

void PrintTo(const InputCase& c, std::ostream* os) {
  *os << c.name;
}

const InputCase kInputCases[] = {
    {"CheckFifo", {"check", "@/in"}, "fifo", "not a regular file"},
    {"InfoFifo", {"info", "@/in"}, "fifo", "not a regular file"},
    {"ExportFifo", {"export", "@/in", "-o", "@/o.obj"}, "fifo", "not a regular file"},
    {"RenderFifo", {"render", "@/in", "-o", "@/o.raw"}, "fifo", "not a regular file"},
    {"ImportFifo", {"import", "@/in", "-o", "@/o.v10"}, "fifo", "not a regular file"},
    {"CheckDirectory", {"check", "@/in"}, "dir", "is a directory"},
    {"InfoDirectory", {"info", "@/in"}, "dir", "is a directory"},
    {"ExportDirectory", {"export", "@/in", "-o", "@/o.obj"}, "dir", "is a directory"},
    {"RenderDirectory", {"render", "@/in", "-o", "@/o.raw"}, "dir", "is a directory"},
    {"ImportDirectory", {"import", "@/in", "-o", "@/o.v10"}, "dir", "is a directory"},
};

class NonRegularInputs : public ::testing::TestWithParam<InputCase> {};

// Refused at once, without waiting for a writer to open the FIFO.
TEST_P(NonRegularInputs, RefusedWithoutBlocking) {
  const InputCase& c = GetParam();
  ScratchDir dir;
  if (std::string(c.input_kind) == "fifo")
    ASSERT_EQ(mkfifo((dir / "in").c_str(), 0600), 0);
  else
    fs::create_directory(dir / "in");
  const RunResult r = RunV10(Placed(c.args, dir), dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "v10: " + (dir / "in") + ": " + c.message + "\n");
  for (const char* out : {"o.obj", "o.raw", "o.v10"}) EXPECT_FALSE(fs::exists(dir / out));
}

INSTANTIATE_TEST_SUITE_P(Commands, NonRegularInputs, ::testing::ValuesIn(kInputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that the mesh names (here its material library) is a FIFO: the
// reader skips it instead of waiting for a writer, and the mesh imports.
TEST(NonRegularInputs, AFileTheMeshNamesIsNotWaitedFor) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "m.mtl").c_str(), 0600), 0);
  WriteText(dir / "mesh.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  const RunResult r = RunV10({"import", dir / "mesh.obj", "-o", dir / "out.v10"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "out.v10"));
}

// --- outputs ----------------------------------------------------------------

// The commands that write a file, each with its output named "@/OUT" and
// that output's ending.
struct Writer {
  const char* name;
  std::vector<std::string> args;
  const char* ending;
};

void PrintTo(const Writer& w, std::ostream* os) {
  *os << w.name;
}

const Writer kWriters[] = {
    {"Make", {"make", "cube", "-o"}, ".v10"},
    {"Import", {"import", "@/mesh.obj", "-o"}, ".v10"},
    {"Export", {"export", "@/in.v10", "-o"}, ".obj"},
    {"RenderRaw", {"render", "@/in.v10", "--frames", "2", "-o"}, ".raw"},
    {"RenderGif", {"render", "@/in.v10", "--frames", "2", "-o"}, ".gif"},
    {"RenderPng", {"render", "@/in.v10", "-o"}, ".png"},
};

class Outputs : public ::testing::TestWithParam<Writer> {
 protected:
  // Runs the writer with its output at `out` (a name in the scratch folder).
  RunResult Write(const std::string& out) {
    WriteTetrahedron(dir_ / "mesh.obj");
    fs::copy_file(kCube, dir_ / "in.v10", fs::copy_options::overwrite_existing);
    std::vector<std::string> args = Placed(GetParam().args, dir_);
    args.push_back(out);
    return RunV10(args, dir_.path());
  }
  std::string Name(const std::string& base) const { return dir_ / (base + GetParam().ending); }
  // The folder holds exactly these names: nothing left behind.
  void ExpectOnly(std::set<std::string> names) const {
    names.insert({"mesh.obj", "in.v10"});
    std::set<std::string> present;
    for (const auto& e : fs::directory_iterator(dir_.path()))
      present.insert(e.path().filename().string());
    EXPECT_EQ(present, names);
  }

  ScratchDir dir_;
};

TEST_P(Outputs, ALinkIsFollowedAndStaysALink) {
  const std::string target = Name("target"), link = Name("link");
  WriteText(target, "old");
  fs::create_symlink(target, link);
  const RunResult r = Write(link);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_NE(Slurp(target), "old");
  EXPECT_GT(fs::file_size(target), 3u);
  ExpectOnly({"target" + std::string(GetParam().ending), "link" + std::string(GetParam().ending)});
}

TEST_P(Outputs, ADanglingLinkMakesTheFileItNames) {
  const std::string target = Name("made"), link = Name("link");
  fs::create_symlink(target, link);
  ASSERT_EQ(Write(link).status, 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
}

TEST_P(Outputs, AnExistingFileKeepsItsMode) {
  const std::string out = Name("out");
  WriteText(out, "old");
  ASSERT_EQ(chmod(out.c_str(), 0604), 0);
  ASSERT_EQ(Write(out).status, 0);
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_NE(Slurp(out), "old");
  ExpectOnly({"out" + std::string(GetParam().ending)});
}

TEST_P(Outputs, AFifoIsWrittenIntoAndStaysAFifo) {
  const std::string fifo = Name("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Held open for reading, so that the writer's open does not wait; a
  // thread drains it, so that a write larger than the pipe does not wait.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string got;
  bool done = false;
  std::thread drain([&] {
    char buffer[65536];
    while (!__atomic_load_n(&done, __ATOMIC_ACQUIRE)) {
      const ssize_t n = read(reader, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
      if (n <= 0) std::this_thread::yield();
    }
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
      got.append(buffer, static_cast<std::size_t>(n));
  });
  const RunResult r = Write(fifo);
  __atomic_store_n(&done, true, __ATOMIC_RELEASE);
  drain.join();
  close(reader);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_GT(got.size(), 3u);
  ExpectOnly({"fifo" + std::string(GetParam().ending)});
}

INSTANTIATE_TEST_SUITE_P(Commands, Outputs, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutputDevices, DevNullStaysADevice) {
  ScratchDir dir;
  // Written to directly, never replaced, whoever runs it.
  fs::create_symlink("/dev/null", dir / "null.v10");
  ASSERT_EQ(RunV10({"make", "cube", "-o", dir / "null.v10"}, dir.path()).status, 0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  fs::create_symlink("/dev/null", dir / "null.raw");
  EXPECT_EQ(RunV10({"render", kCube, "--frames", "3", "-o", dir / "null.raw"}, dir.path()).status,
            0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(OutputDevices, AFullDeviceGivesTheReason) {
  ScratchDir dir;
  fs::create_symlink("/dev/full", dir / "full.obj");
  const RunResult r = RunV10({"export", kCube, "-o", dir / "full.obj"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "v10: " + (dir / "full.obj") + ": No space left on device\n");
  fs::create_symlink("/dev/full", dir / "full.raw");
  const RunResult raw = RunV10({"render", kCube, "-o", dir / "full.raw"}, dir.path());
  EXPECT_EQ(raw.status, 1);
  EXPECT_EQ(raw.err, "v10: " + (dir / "full.raw") + ": No space left on device\n");
}

// The same file under a second name (a hard link) or through a link: the
// input is never written over.
TEST(OutputIsInput, RefusedAndTheInputKept) {
  ScratchDir dir;
  WriteTetrahedron(dir / "mesh.obj");
  ASSERT_EQ(link((dir / "mesh.obj").c_str(), (dir / "mesh.v10").c_str()), 0);
  const std::string mesh = Slurp(dir / "mesh.obj");
  const RunResult imported =
      RunV10({"import", dir / "mesh.obj", "-o", dir / "mesh.v10"}, dir.path());
  EXPECT_EQ(imported.status, 1);
  EXPECT_NE(imported.err.find("is the input file too"), std::string::npos) << imported.err;
  EXPECT_EQ(Slurp(dir / "mesh.obj"), mesh);

  fs::copy_file(kCube, dir / "in.v10");
  fs::create_symlink(dir / "in.v10", dir / "in.obj");
  const RunResult exported = RunV10({"export", dir / "in.v10", "-o", dir / "in.obj"}, dir.path());
  EXPECT_EQ(exported.status, 1);
  EXPECT_EQ(SlurpBytes(dir / "in.v10"), SlurpBytes(kCube));
}

// One PNG a frame: a frame that cannot be written ends the run, and the
// message says how many were written before it.
TEST(NumberedPngs, AFailureSaysHowManyFramesItLeft) {
  ScratchDir dir;
  fs::create_directory(dir / "f3.png");
  const RunResult r = RunV10({"render", kCube, "--frames", "5", "-o", dir / "f%d.png"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "v10: " + (dir / "f3.png") + ": is a directory; 2 frames were written before it\n");
  EXPECT_TRUE(fs::exists(dir / "f1.png"));
  EXPECT_TRUE(fs::exists(dir / "f2.png"));
  EXPECT_FALSE(fs::exists(dir / "f4.png"));
}

// Waits until the program has its output open: a descriptor on a file of
// `dir`, named or not. False if it ends or takes too long first.
bool OutputOpened(test_support::Program& program, const fs::path& dir) {
  const fs::path fds = "/proc/" + std::to_string(program.pid()) + "/fd";
  const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
  while (program.Running() && std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    for (const auto& e : fs::directory_iterator(fds, error))
      if (fs::read_symlink(e.path(), error).string().starts_with(dir.string())) return true;
    std::this_thread::yield();
  }
  return false;
}

// A render stopped by SIGTERM while it writes leaves nothing behind: the
// pages go to an unnamed file that only a finished run names.
TEST(Interrupted, LeavesNoTemporaryFile) {
  ScratchDir dir;
  test_support::ProgramOptions options;
  options.argv = {V10_BINARY, "render", kCube, "--frames", "1000000", "-o", dir / "out.raw"};
  options.terminal = test_support::Terminal::kPipes;
  options.directory = dir.path().string();
  test_support::Program program(options);
  ASSERT_TRUE(program.ok());
  // Wait until the output is open: a descriptor on a deleted file of the folder.
  ASSERT_TRUE(OutputOpened(program, dir.path()));
  kill(program.pid(), SIGTERM);
  const auto status = program.WaitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, test_support::ExitStatus::Signal(SIGTERM));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// --- standard output --------------------------------------------------------

// Pages written to a pipe go through an enlarged one, a page or more at a
// time, and arrive whole.
TEST(RawPagesToAPipe, ThePipeIsEnlarged) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::string binary = V10_BINARY, render = "render", cube = kCube, frames = "--frames",
              three = "3", o = "-o", dash = "-";
  char* argv[] = {binary.data(), render.data(), cube.data(), frames.data(),
                  three.data(),  o.data(),      dash.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, V10_BINARY, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::size_t got = 0;
  char buffer[65536];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    got += static_cast<std::size_t>(n);
  const int size = fcntl(fds[0], F_GETPIPE_SZ);
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(got, 3u * 76800u);
  EXPECT_GE(size, 76800);
}

struct StdoutCase {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const StdoutCase& c, std::ostream* os) {
  *os << c.name;
}

const StdoutCase kStdoutCases[] = {
    {"Help", {"--help"}},
    {"Version", {"--version"}},
    {"CommandHelp", {"render", "--help"}},
    {"HelpCommand", {"help", "import"}},
    {"Info", {"info", "@/in.v10"}},
    {"Check", {"check", "@/in.v10"}},
    {"ImportReport", {"import", "@/mesh.obj", "-o", "@/out.v10"}},
    {"RawPages", {"render", "@/in.v10", "-o", "-"}},
};

class FullStandardOutput : public ::testing::TestWithParam<StdoutCase> {};

TEST_P(FullStandardOutput, EndsWithAMessageAndStatusOne) {
  ScratchDir dir;
  WriteTetrahedron(dir / "mesh.obj");
  fs::copy_file(kCube, dir / "in.v10");
  std::string line = "exec '" + std::string(V10_BINARY) + "'";
  for (const std::string& a : Placed(GetParam().args, dir)) line += " '" + a + "'";
  line += " >/dev/full";
  test_support::CommandOptions options;
  options.directory = dir.path().string();
  const test_support::CommandResult r = test_support::RunCommand({"sh", "-c", line}, options);
  EXPECT_EQ(r.ShellStatus(), 1) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Commands, FullStandardOutput, ::testing::ValuesIn(kStdoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// --- signals ----------------------------------------------------------------

// Where temporaries come from: unnamed files (O_TMPFILE), or hidden named
// ones where the file system has none (taken away here by a preloaded
// library).
enum class Temporaries { kUnnamed, kNamed };

std::vector<std::string> EnvironmentFor(Temporaries temporaries) {
  std::vector<std::string> env = test_support::TestEnvironment();
  if (temporaries == Temporaries::kNamed) {
    test_support::SetVariable(env, "LD_PRELOAD", NO_UNNAMED_FILES);
    // A sanitized v10 would refuse a library loaded before its runtime.
    const char* asan = std::getenv("ASAN_OPTIONS");
    test_support::SetVariable(
        env, "ASAN_OPTIONS",
        std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
  }
  return env;
}

// Whether this process ignores the signal: a program it starts would too.
bool Ignored(int signal_number) {
  struct sigaction action {};
  sigaction(signal_number, nullptr, &action);
  return action.sa_handler == SIG_IGN;
}

struct SignalCase {
  const char* name;
  int signal_number;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

// Every catchable signal whose default ends the process, and SIGKILL.
const SignalCase kSignals[] = {
    {"Int", SIGINT},   {"Term", SIGTERM},     {"Hup", SIGHUP},   {"Quit", SIGQUIT},
    {"Usr1", SIGUSR1}, {"Usr2", SIGUSR2},     {"Alrm", SIGALRM}, {"Xcpu", SIGXCPU},
    {"Xfsz", SIGXFSZ}, {"Vtalrm", SIGVTALRM}, {"Prof", SIGPROF}, {"Io", SIGIO},
    {"Pwr", SIGPWR},   {"Rtmin", 34},         {"Kill", SIGKILL},
};

class SignalWhileWriting : public ::testing::TestWithParam<std::tuple<SignalCase, Temporaries>> {};

// A render killed while it writes leaves nothing in the folder, and ends
// by the signal it got.
TEST_P(SignalWhileWriting, LeavesNothingBehind) {
  const auto& [c, temporaries] = GetParam();
  if (Ignored(c.signal_number)) GTEST_SKIP() << "ignored here, so in v10 too";
  if (c.signal_number == SIGKILL && temporaries == Temporaries::kNamed)
    GTEST_SKIP() << "nothing can remove a named file when the process is killed outright";
  ScratchDir dir;
  test_support::ProgramOptions options;
  options.argv = {V10_BINARY, "render", kCube, "--frames", "1000000", "-o", dir / "out.raw"};
  options.terminal = test_support::Terminal::kPipes;
  options.directory = dir.path().string();
  options.env = EnvironmentFor(temporaries);
  test_support::Program program(options);
  ASSERT_TRUE(program.ok());
  // Until the output is open: a hidden file in the folder, or a descriptor
  // on a file of the folder that has no name.
  ASSERT_TRUE(OutputOpened(program, dir.path()));
  if (temporaries == Temporaries::kNamed) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
      names.push_back(e.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with(".v10-")) << names[0];
  }
  kill(program.pid(), c.signal_number);
  const auto status = program.WaitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, test_support::ExitStatus::Signal(c.signal_number));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path()))
    left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << left[0];
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileWriting,
                         ::testing::Combine(::testing::ValuesIn(kSignals),
                                            ::testing::Values(Temporaries::kUnnamed,
                                                              Temporaries::kNamed)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Temporaries::kNamed ? "Named"
                                                                                  : "Unnamed");
                         });

// A mesh that takes the reader a while: long enough to be caught reading.
class SignalWhileReading : public ::testing::TestWithParam<SignalCase> {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ScratchDir;
    std::string obj;
    constexpr int kSide = 600;  // 720,000 triangles: about a second's reading
    for (int i = 0; i <= kSide; ++i)
      for (int k = 0; k <= kSide; ++k)
        obj += "v " + std::to_string(i) + " " + std::to_string(k) + " " +
               std::to_string((i * k) % 7) + "\n";
    for (int i = 0; i < kSide; ++i)
      for (int k = 0; k < kSide; ++k) {
        const int a = i * (kSide + 1) + k + 1, b = a + 1, c = a + kSide + 1, d = c + 1;
        obj += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d) +
               "\nf " + std::to_string(a) + " " + std::to_string(d) + " " + std::to_string(c) +
               "\n";
      }
    WriteText(*folder_ / "grid.obj", obj);
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static ScratchDir* folder_;
};

ScratchDir* SignalWhileReading::folder_ = nullptr;

// The reader's child goes with the import that started it, whatever signal
// ends that one: none is left reading on its own.
TEST_P(SignalWhileReading, TheReaderGoesWithTheImport) {
  const SignalCase& c = GetParam();
  if (Ignored(c.signal_number)) GTEST_SKIP() << "ignored here, so in v10 too";
  ScratchDir dir;
  test_support::ProgramOptions options;
  options.argv = {V10_BINARY, "import", *folder_ / "grid.obj", "-o", dir / "out.v10"};
  options.terminal = test_support::Terminal::kPipes;
  options.directory = dir.path().string();
  test_support::Program program(options);
  ASSERT_TRUE(program.ok());
  std::vector<pid_t> children;
  const auto deadline = std::chrono::steady_clock::now() + test_support::kPatience;
  while (children.empty() && program.Running() && std::chrono::steady_clock::now() < deadline)
    children = ChildrenOf(program.pid());
  ASSERT_EQ(children.size(), 1u) << "no reader seen";
  kill(program.pid(), c.signal_number);
  ASSERT_TRUE(program.WaitForExit());
  // At once: a reader left on its own would go on for most of a second.
  EXPECT_TRUE(GoneWithin(children[0], std::chrono::milliseconds(250)));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileReading, ::testing::ValuesIn(kSignals),
                         [](const auto& info) { return std::string(info.param.name); });

// --- long names ---------------------------------------------------------------

class LongNames : public ::testing::TestWithParam<std::tuple<std::size_t, Temporaries>> {};

// A name of up to 255 bytes, the most a folder entry holds, is written:
// the temporary beside it has a short name of its own.
TEST_P(LongNames, AreWrittenUpToTheLongestAName) {
  const auto& [length, temporaries] = GetParam();
  ScratchDir dir;
  WriteTetrahedron(dir / "mesh.obj");
  fs::copy_file(kCube, dir / "in.v10");
  struct Writer {
    std::vector<std::string> args;
    std::string ending;
  };
  const Writer writers[] = {
      {{"make", "cube", "-o"}, ".v10"},
      {{"import", dir / "mesh.obj", "-o"}, ".v10"},
      {{"export", dir / "in.v10", "-o"}, ".stl"},
      {{"render", dir / "in.v10", "-o"}, ".png"},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.args[0]);
    const std::string name = std::string(length - w.ending.size(), 'n') + w.ending;
    std::vector<std::string> argv = {V10_BINARY};
    argv.insert(argv.end(), w.args.begin(), w.args.end());
    argv.push_back(dir / name);
    test_support::CommandOptions options;
    options.directory = dir.path().string();
    options.env = EnvironmentFor(temporaries);
    const test_support::CommandResult r = test_support::RunCommand(argv, options);
    if (length <= 255) {
      EXPECT_EQ(r.ShellStatus(), 0) << r.err;
      EXPECT_TRUE(fs::is_regular_file(dir / name));
      fs::remove(dir / name);
    } else {
      EXPECT_EQ(r.ShellStatus(), 1);
      EXPECT_NE(r.err.find("File name too long"), std::string::npos) << r.err;
    }
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.insert(e.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"mesh.obj", "in.v10"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongNames,
                         ::testing::Combine(::testing::Values(240, 242, 250, 254, 255, 256),
                                            ::testing::Values(Temporaries::kUnnamed,
                                                              Temporaries::kNamed)),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) == Temporaries::kNamed ? "Named"
                                                                                  : "Unnamed");
                         });

// --- a reader that went away ------------------------------------------------------

// Runs v10 with standard output on a pipe whose reading end is already
// closed; returns the shell status and standard error.
RunResult RunIntoClosedPipe(const std::vector<std::string>& args, const ScratchDir& dir) {
  RunResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  close(fds[0]);
  const std::string err_path = dir / "stderr.txt";
  std::vector<std::string> strings = {V10_BINARY};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // Started as a shell would start it: SIGPIPE at its default.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, V10_BINARY, &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(fds[1]);
  if (spawned != 0) return result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.err = Slurp(err_path);
  fs::remove(err_path);
  return result;
}

class ClosedPipe : public ::testing::TestWithParam<StdoutCase> {};

// Not a silent death by SIGPIPE (status 141): the documented status 1 and
// a message.
TEST_P(ClosedPipe, EndsWithAMessageAndStatusOne) {
  ScratchDir dir;
  WriteTetrahedron(dir / "mesh.obj");
  fs::copy_file(kCube, dir / "in.v10");
  const RunResult r = RunIntoClosedPipe(Placed(GetParam().args, dir), dir);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("v10: standard output: Broken pipe"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Commands, ClosedPipe, ::testing::ValuesIn(kStdoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a terminal ---------------------------------------------------------------------

// Raw pages are binary: a terminal is not sent them unless -f says so.
TEST(RawPagesToATerminal, AreRefusedUnlessForced) {
  struct Case {
    std::vector<std::string> extra;
    int status;
    std::size_t at_least;  // bytes that reach the terminal
  };
  const Case cases[] = {
      {{}, 2, 0},
      {{"-f"}, 0, 76800},
      {{"--force"}, 0, 76800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra.empty() ? "no option" : c.extra[0]);
    test_support::ProgramOptions options;
    options.argv = {V10_BINARY, "render", kCube, "-o", "-"};
    options.argv.insert(options.argv.end(), c.extra.begin(), c.extra.end());
    test_support::Program program(options);
    ASSERT_TRUE(program.ok());
    const auto status = program.WaitForExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, test_support::ExitStatus::Code(c.status));
    if (c.status == 2) {
      EXPECT_NE(program.text().find("v10 render: standard output is a terminal"), std::string::npos)
          << program.text();
      EXPECT_LT(program.output().size(), 400u);
    } else {
      EXPECT_GE(program.output().size(), c.at_least);
    }
  }
}

}  // namespace
