// The v10 tool's long jobs: fitting and importing meshes of 10,000 to
// 5,000,000 triangles and a polygon of 100,000 corners, and 180 frames of
// a sample object as a GIF.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>

#include "commands/commands.h"
#include "display/kit.h"
#include "frame/frame.h"
#include "mesh/mesh_fit.h"
#include "mesh/mesh_reader.h"
#include "mesh/scene_io.h"
#include "object/object.h"
#include "object/v10_reader.h"
#include "plumbing/byte_sink.h"
#include "writers/gif_writer.h"

namespace {

// A UV sphere of 224 rings and 224 segments: 99,904 triangles.
v10::TriangleSoup DenseSphere() {
  constexpr int kRings = 224, kSegments = 224;
  v10::TriangleSoup s;
  s.positions.push_back({0, 0, 1});
  for (int i = 1; i < kRings; ++i)
    for (int k = 0; k < kSegments; ++k) {
      const double polar = std::numbers::pi * i / kRings,
                   around = 2 * std::numbers::pi * k / kSegments;
      s.positions.push_back({std::sin(polar) * std::cos(around), std::sin(polar) * std::sin(around),
                             std::cos(polar)});
    }
  s.positions.push_back({0, 0, -1});
  const auto bottom = static_cast<std::uint32_t>(s.positions.size() - 1);
  auto at = [](int ring, int k) {
    return static_cast<std::uint32_t>(1 + (ring - 1) * kSegments + k % kSegments);
  };
  for (int k = 0; k < kSegments; ++k) {
    s.triangles.push_back({0, at(1, k), at(1, k + 1)});
    for (int i = 1; i + 1 < kRings; ++i) {
      s.triangles.push_back({at(i, k), at(i + 1, k), at(i + 1, k + 1)});
      s.triangles.push_back({at(i, k), at(i + 1, k + 1), at(i, k + 1)});
    }
    s.triangles.push_back({bottom, at(kRings - 1, k + 1), at(kRings - 1, k)});
  }
  return s;
}

void BM_FitMesh100k(benchmark::State& state) {
  const v10::TriangleSoup soup = DenseSphere();
  for (auto _ : state) {
    v10::FitResult fit = v10::FitMesh(soup, {});
    benchmark::DoNotOptimize(fit);
    if (!fit.ok) state.SkipWithError(fit.error.c_str());
  }
  state.counters["triangles"] = static_cast<double>(soup.triangles.size());
}
BENCHMARK(BM_FitMesh100k)->Unit(benchmark::kMillisecond);

// The sphere, and a cube, as OBJ files for the readers.
std::filesystem::path WriteObj(const v10::TriangleSoup& soup, const char* name) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("tool_bench_" + std::to_string(getpid()) + name + ".obj");
  std::ofstream out(path);
  char line[96];
  for (const v10::Vec3& p : soup.positions) {
    std::snprintf(line, sizeof line, "v %.7f %.7f %.7f\n", p.x, p.y, p.z);
    out << line;
  }
  for (const v10::Triangle& t : soup.triangles)
    out << "f " << t[0] + 1 << ' ' << t[1] + 1 << ' ' << t[2] + 1 << '\n';
  return path;
}

v10::TriangleSoup Cube() {
  v10::TriangleSoup s;
  for (int i = 0; i < 8; ++i)
    s.positions.push_back({i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0});
  s.triangles = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                 {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  return s;
}

// Reading in this process, and in a child under the memory ceiling as
// import does: the difference is what the child costs (the fork, and the
// triangles sent back through a pipe). Arg 0: a cube; 1: the sphere.
void BM_ReadMesh(benchmark::State& state, bool in_child) {
  const std::filesystem::path path =
      state.range(0) == 0 ? WriteObj(Cube(), "cube") : WriteObj(DenseSphere(), "sphere");
  for (auto _ : state) {
    v10::TriangleSoup read;
    std::string error;
    if (in_child) {
      const v10::MeshRead r = v10::ReadMeshInChild(path.string(), read);
      if (r.outcome != v10::ReadOutcome::kRead) state.SkipWithError(v10::ReadFailure(r).c_str());
    } else if (!v10::LoadMeshFile(path.string(), read, error)) {
      state.SkipWithError(error.c_str());
    }
    benchmark::DoNotOptimize(read);
  }
  std::filesystem::remove(path);
}
BENCHMARK_CAPTURE(BM_ReadMesh, Direct, false)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadMesh, InChild, true)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The child alone: a fork, a reader that sends one triangle back, the wait.
void BM_ChildAlone(benchmark::State& state) {
  for (auto _ : state) {
    v10::TriangleSoup read;
    const v10::MeshRead r = v10::ReadInChild(
        [](v10::TriangleSoup& s, std::string&, const v10::Progress&) {
          s.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
          s.triangles = {{0, 1, 2}};
          return true;
        },
        read);
    if (r.outcome != v10::ReadOutcome::kRead) state.SkipWithError("the child failed");
  }
}
BENCHMARK(BM_ChildAlone)->Unit(benchmark::kMillisecond);

// The many-part scene that needs clustering and the look from all round:
// an engine of 110,336 triangles, when Debian's assimp-testmodels is there.
void BM_FitEngineScene(benchmark::State& state) {
  const std::string path =
      "/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";
  v10::TriangleSoup soup;
  std::string error;
  if (!std::filesystem::exists(path) || !v10::LoadMeshFile(path, soup, error)) {
    state.SkipWithError("assimp-testmodels is not installed");
    return;
  }
  for (auto _ : state) {
    v10::FitResult fit = v10::FitMesh(soup, {});
    benchmark::DoNotOptimize(fit);
    if (!fit.ok) state.SkipWithError(fit.error.c_str());
  }
}
BENCHMARK(BM_FitEngineScene)->Unit(benchmark::kMillisecond);

// 180 frames of the torus (two turns of the light) as the renderer writes
// them, at 30 and at 50 frames a second.
void BM_Gif180Frames(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  std::ifstream in(std::string(LUMITRAX_OBJECTS_DIR) + "/torus.v10", std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  std::size_t size = 0;
  for (auto _ : state) {
    Object = {};
    if (!ReadV10(file, Object).ok) state.SkipWithError("torus.v10 does not load");
    std::vector<std::uint8_t> bytes;
    {
      StartHeadlessScene();
      v10::GifAnimation gif(v10::BufferSink(bytes), kPageWidth, kPageHeight, x_palette(), 1);
      for (long frame = 0; frame < 180; ++frame) {
        DrawNextFrame();
        x_page_flip(0, 0);
        const int delay = v10::GifDelayFor(rate, frame);
        if (delay > 0) gif.Add(x_page_pixels(VisiblePageOffs), delay);
      }
      gif.Finish();
    }
    size = bytes.size();
  }
  state.counters["gif_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_Gif180Frames)->Arg(30)->Arg(50)->Unit(benchmark::kMillisecond);

// --- whole imports, as `v10 import` runs them -------------------------------

// A torus of about `triangles` triangles as an OBJ file, written once per
// size into the temporary folder and removed at the end.
class MeshFiles {
 public:
  ~MeshFiles() {
    for (const auto& [key, path] : paths_) std::filesystem::remove(path);
  }
  const std::filesystem::path& Torus(long triangles) {
    return Made("torus" + std::to_string(triangles), [&](std::string& out) {
      const int around = static_cast<int>(std::sqrt(static_cast<double>(triangles) / 6)),
                along = static_cast<int>(triangles / (2 * around));
      for (int i = 0; i < along; ++i)
        for (int k = 0; k < around; ++k) {
          const double u = 2 * std::numbers::pi * i / along, v = 2 * std::numbers::pi * k / around;
          const double r = 3 + std::cos(v);
          Vertex(out, r * std::cos(u), r * std::sin(u), std::sin(v));
        }
      auto at = [&](int i, int k) { return (i % along) * around + k % around + 1; };
      for (int i = 0; i < along; ++i)
        for (int k = 0; k < around; ++k) {
          Face(out, {at(i, k), at(i + 1, k), at(i + 1, k + 1)});
          Face(out, {at(i, k), at(i + 1, k + 1), at(i, k + 1)});
        }
    });
  }
  // One flat face of `corners` corners, a seven-lobed star.
  const std::filesystem::path& Star(int corners) {
    return Made("star" + std::to_string(corners), [&](std::string& out) {
      std::vector<int> face;
      for (int i = 0; i < corners; ++i) {
        const double a = 2 * std::numbers::pi * i / corners, r = 1 + 0.3 * std::sin(7 * a);
        Vertex(out, r * std::cos(a), r * std::sin(a), 0);
        face.push_back(i + 1);
      }
      Face(out, face);
    });
  }

 private:
  const std::filesystem::path& Made(const std::string& key,
                                    const std::function<void(std::string&)>& write) {
    auto [at, added] = paths_.try_emplace(key);
    if (!added) return at->second;
    at->second = std::filesystem::temp_directory_path() /
                 ("tool_bench_" + std::to_string(getpid()) + "_" + key + ".obj");
    std::ofstream file(at->second, std::ios::binary);
    std::string out;
    write(out);
    file << out;
    return at->second;
  }
  static void Number(std::string& out, double v) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6).ptr;
    out.append(text, end);
  }
  static void Vertex(std::string& out, double x, double y, double z) {
    out += "v ";
    Number(out, x);
    out += ' ';
    Number(out, y);
    out += ' ';
    Number(out, z);
    out += '\n';
  }
  static void Face(std::string& out, std::initializer_list<int> corners) {
    Face(out, std::vector<int>(corners));
  }
  static void Face(std::string& out, const std::vector<int>& corners) {
    out += 'f';
    for (int c : corners) out.append(" ").append(std::to_string(c));
    out += '\n';
  }

  std::map<std::string, std::filesystem::path> paths_;
};

MeshFiles& Files() {
  static MeshFiles files;
  return files;
}

struct Peaks {
  double self_mb = 0, children_mb = 0;  // largest resident sizes
  double cpu_seconds = 0;               // processor time of the job and its children, all threads
};

// How this benchmark runs one job in a fresh process: it runs itself again
// with these first arguments, so that the peaks measured there are the
// job's alone, not the pages of this process that a fork would share.
constexpr const char* kWorkerFlag = "--one-job";

using Job = std::function<int(const std::vector<std::string>& args)>;

std::map<std::string, Job>& Jobs() {
  static std::map<std::string, Job> jobs;
  return jobs;
}

// Runs job `name` with `args` in a fresh process and returns the peak
// resident memory of that process and of the largest of its children (the
// mesh reader); false if it did not exit with 0.
bool RunApart(const std::string& name, const std::vector<std::string>& args, Peaks& peaks) {
  char result[] = "/tmp/tool_bench_peaks_XXXXXX";
  const int fd = mkstemp(result);
  if (fd < 0) return false;
  close(fd);
  std::vector<std::string> words = {"/proc/self/exe", kWorkerFlag, name, result};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 1;
  if (pid > 0) waitpid(pid, &status, 0);
  std::ifstream in(result);
  in >> peaks.self_mb >> peaks.children_mb >> peaks.cpu_seconds;
  std::filesystem::remove(result);
  return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && in;
}

// The worker's side: runs the job, writes the peaks to `result`.
int RunWorker(int argc, char** argv) {
  if (argc < 4) return 2;
  const auto job = Jobs().find(argv[2]);
  if (job == Jobs().end()) return 2;
  const int status = job->second(std::vector<std::string>(argv + 4, argv + argc));
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  auto seconds = [](const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  std::ofstream(argv[3]) << self.ru_maxrss / 1024.0 << ' ' << children.ru_maxrss / 1024.0 << ' '
                         << seconds(self) + seconds(children) << '\n';
  return status;
}

void ReportPeaks(benchmark::State& state, const Peaks& peaks) {
  state.counters["peak_MB"] = peaks.self_mb + peaks.children_mb;
  state.counters["reader_MB"] = peaks.children_mb;
}

// The whole of `v10 import MESH -o OUT`, in a process of its own: the time
// by the clock, the processor time of all its threads and its reader (what
// a loaded machine with few cores feels), and the peak memory of the
// command and its reader together.
void RunImportBench(benchmark::State& state, const std::filesystem::path& mesh) {
  const std::string out = mesh.string() + ".v10";
  Peaks peaks;
  double cpu_seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = RunApart("import", {mesh.string(), "-o", out}, peaks);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpu_seconds += peaks.cpu_seconds;
    if (!ok) state.SkipWithError("the import failed");
  }
  ReportPeaks(state, peaks);
  state.counters["cpu_ms"] =
      1000 * cpu_seconds /
      static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  std::filesystem::remove(out);
}

void BM_ImportTorus(benchmark::State& state) {
  RunImportBench(state, Files().Torus(state.range(0)));
}
BENCHMARK(BM_ImportTorus)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(5'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// For comparison: the same files read by assimp alone, joining identical
// vertices and cutting faces into triangles, as a converter would.
void BM_LibraryReadsTorus(benchmark::State& state) {
  const std::filesystem::path& mesh = Files().Torus(state.range(0));
  Peaks peaks;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = RunApart("assimp", {mesh.string()}, peaks);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!ok) state.SkipWithError("assimp cannot read it");
  }
  ReportPeaks(state, peaks);
}
BENCHMARK(BM_LibraryReadsTorus)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One face of 100,000 corners.
void BM_ImportPolygon(benchmark::State& state) {
  RunImportBench(state, Files().Star(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ImportPolygon)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The jobs a worker can run.
const bool kJobsKnown = [] {
  Jobs()["import"] = [](const std::vector<std::string>& args) {
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return v10::RunImport(v10::Args(argv.data(), argv.size()));
  };
  Jobs()["assimp"] = [](const std::vector<std::string>& args) {
    Assimp::Importer importer;
    return importer.ReadFile(args.at(0), aiProcess_JoinIdenticalVertices | aiProcess_Triangulate) !=
                   nullptr
               ? 0
               : 1;
  };
  return true;
}();

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == kWorkerFlag) return RunWorker(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
