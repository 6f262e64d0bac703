#include "mesh/mesh_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include "mesh/scene_io.h"
#include "plumbing/cli.h"
#include "plumbing/file_io.h"

#if defined(__SANITIZE_ADDRESS__)
#define V10_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define V10_SANITIZED 1
#endif
#endif

namespace v10 {

namespace {

#ifdef V10_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The child's exit status when an allocation failed.
constexpr int kOutOfMemoryStatus = 86;
// The child's exit status when it could not send its result.
constexpr int kBrokenPipeStatus = 87;
// The child's exit status when its parent was gone before it could know.
constexpr int kOrphanStatus = 88;

// How often the parent looks at the child's memory in use. A reader that
// fills memory at 10 GB/s passes the ceiling by at most 100 MB.
constexpr std::chrono::milliseconds kMemoryLook{10};

// Records on the pipe: a tag, a 64-bit length, then the payload.
enum Tag : char { kProgress = 'P', kError = 'E', kPositions = 'V', kTriangles = 'T' };

int child_pipe = -1;

bool Send(int fd, Tag tag, const void* data, std::uint64_t length) {
  std::uint8_t header[9];
  header[0] = static_cast<std::uint8_t>(tag);
  std::memcpy(header + 1, &length, sizeof length);
  return WriteAll(fd, header) &&
         WriteAll(fd, std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data),
                                                    static_cast<std::size_t>(length)));
}

void OutOfMemory() {
  _exit(kOutOfMemoryStatus);
}

// The library prints to the standard streams now and then; the command's
// own output and messages must not get its lines. The sanitizers' reports
// still reach standard error.
void SilenceStandardStreams() {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  dup2(null, STDOUT_FILENO);
  if (!kSanitized) dup2(null, STDERR_FILENO);
  close(null);
}

[[noreturn]] void RunChild(const SoupReader& reader, int fd, pid_t parent, int cpu_seconds) {
  // Dies with the parent, however the parent ends; a parent that was gone
  // before this took effect has made this process an orphan already.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(kOrphanStatus);
  ForgetTemporariesAfterFork();
  child_pipe = fd;
  SilenceStandardStreams();
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  // A reader caught in a loop is stopped by SIGXCPU instead of hanging.
  const rlimit cpu{static_cast<rlim_t>(cpu_seconds), static_cast<rlim_t>(cpu_seconds) + 1};
  setrlimit(RLIMIT_CPU, &cpu);
  std::set_new_handler(OutOfMemory);
  TriangleSoup soup;
  std::string error;
  const bool read = reader(soup, error, [](double fraction) {
    Send(child_pipe, kProgress, &fraction, sizeof fraction);
  });
  bool sent = true;
  if (!read) {
    sent = Send(fd, kError, error.data(), error.size());
  } else {
    sent = Send(fd, kPositions, soup.positions.data(), soup.positions.size() * sizeof(Vec3)) &&
           Send(fd, kTriangles, soup.triangles.data(), soup.triangles.size() * sizeof(Triangle));
  }
  _exit(sent ? 0 : kBrokenPipeStatus);  // no destructors, no flush of the parent's buffers
}

using Clock = std::chrono::steady_clock;

// The first line of /proc/PID/NAME that starts with `key`, or the whole
// file when key is empty; empty when it cannot be read.
std::string ProcText(pid_t pid, const char* name) {
  char path[48];
  std::snprintf(path, sizeof path, "/proc/%d/%s", static_cast<int>(pid), name);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char text[1024];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

// Bytes of memory the process has in use (resident), or 0 when unknown.
std::size_t ResidentBytes(pid_t pid) {
  unsigned long long size = 0, resident = 0;
  if (std::sscanf(ProcText(pid, "statm").c_str(), "%llu %llu", &size, &resident) != 2) return 0;
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGE_SIZE));
}

// Bytes the process has read from files, or 0 when unknown.
std::uintmax_t BytesRead(pid_t pid) {
  const std::string io = ProcText(pid, "io");
  unsigned long long bytes = 0;
  return io.starts_with("rchar:") && std::sscanf(io.c_str() + 6, "%llu", &bytes) == 1 ? bytes : 0;
}

// Processor seconds the process has used, user and system.
double ProcessorSeconds(pid_t pid) {
  const std::string stat = ProcText(pid, "stat");
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return 0;
  // After the name: state, then fields 4 to 13, then utime and stime.
  unsigned long long user = 0, system = 0;
  if (std::sscanf(stat.c_str() + name_end + 1,
                  " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2)
    return 0;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The parent's side of the pipe: reads what the child sends while it keeps
// within its time and its memory, and stops it when it does not.
class ChildWatch {
 public:
  ChildWatch(int fd, pid_t pid, const ReadLimits& limits)
      : fd_(fd),
        pid_(pid),
        limits_(limits),
        // A reader that waits without working (on a lock, on a device) is
        // not stopped by the processor limit: twice that much time, by the
        // clock.
        deadline_(Clock::now() + std::chrono::seconds(2 * limits.cpu_seconds)),
        input_bytes_(limits.input_bytes) {}

  // False at the end of the pipe, on an error, or once the child was
  // stopped (then late() or over_ceiling() tells why).
  bool ReadExactly(void* data, std::size_t length) {
    auto* at = static_cast<std::uint8_t*>(data);
    while (length > 0) {
      if (!WaitForData()) return false;
      const ssize_t n = read(fd_, at, length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += n;
      length -= static_cast<std::size_t>(n);
    }
    return true;
  }

  template <typename T>
  bool ReadArray(std::uint64_t length, std::vector<T>& out) {
    if (length % sizeof(T) != 0) return false;
    out.resize(static_cast<std::size_t>(length / sizeof(T)));
    return ReadExactly(out.data(), static_cast<std::size_t>(length));
  }

  bool late() const { return late_; }
  bool over_ceiling() const { return over_ceiling_; }
  bool beyond_input() const { return beyond_input_; }
  std::uintmax_t input_bytes() const { return input_bytes_; }

 private:
  bool WaitForData() {
    for (;;) {
      if (!WithinLimits()) return false;
      const auto now = Clock::now();
      if (now >= deadline_) return Stop(late_, false);
      const auto wait = std::min<Clock::duration>(deadline_ - now, kMemoryLook);
      pollfd ready{fd_, POLLIN, 0};
      const int polled = poll(
          &ready, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
      if (polled > 0) return true;
      if (polled < 0 && errno != EINTR) return false;
    }
  }

  bool WithinLimits() {
    const auto now = Clock::now();
    if (now - last_look_ < kMemoryLook) return true;
    last_look_ = now;
    std::size_t memory = limits_.memory_bytes;
    double seconds = limits_.cpu_seconds;
    if (limits_.scale_to_input) {
      input_bytes_ = std::max(input_bytes_, BytesRead(pid_));
      const std::uintmax_t scaled_memory =
          std::max<std::uintmax_t>(kLeastMemory, input_bytes_ * kMemoryPerInputByte);
      const double scaled_seconds = std::max<double>(
          kLeastSeconds, static_cast<double>(input_bytes_) / 1e6 * kSecondsPerInputMegabyte);
      if (scaled_memory < memory) {
        memory = static_cast<std::size_t>(scaled_memory);
        memory_for_input_ = true;
      } else {
        memory_for_input_ = false;
      }
      if (scaled_seconds < seconds) {
        seconds = scaled_seconds;
        seconds_for_input_ = true;
      } else {
        seconds_for_input_ = false;
      }
      // Processor time, on the input's scale only: the whole limit is the
      // child's own RLIMIT_CPU.
      if (seconds_for_input_ && ProcessorSeconds(pid_) > seconds) return Stop(late_, true);
    }
    if (ResidentBytes(pid_) > memory) return Stop(over_ceiling_, memory_for_input_);
    return true;
  }

  bool Stop(bool& why, bool for_input) {
    why = true;
    beyond_input_ = for_input;
    kill(pid_, SIGKILL);
    return false;
  }

  int fd_;
  pid_t pid_;
  ReadLimits limits_;
  Clock::time_point deadline_;
  Clock::time_point last_look_{};
  std::uintmax_t input_bytes_;
  bool memory_for_input_ = false;
  bool seconds_for_input_ = false;
  bool late_ = false;
  bool over_ceiling_ = false;
  bool beyond_input_ = false;
};

// "4 GiB", "512 MiB", "3.5 GiB".
std::string MemoryText(std::size_t bytes) {
  char text[32];
  if (bytes >= (std::size_t{1} << 30))
    std::snprintf(text, sizeof text, "%.3g GiB", static_cast<double>(bytes) / (1 << 30));
  else
    std::snprintf(text, sizeof text, "%.3g MiB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

// The library's words, fit for one line of ours: no control characters,
// not the whole path again, and not too long.
std::string CleanWords(std::string_view words, std::string_view path) {
  std::string text(words);
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!path.empty())
    for (std::size_t at = 0; (at = text.find(path, at)) != std::string::npos; at += name.size())
      text.replace(at, path.size(), name);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  constexpr std::size_t kMost = 160;
  if (text.size() > kMost) text = text.substr(0, kMost - 3) + "...";
  return text;
}

bool Mentions(std::string_view words, std::string_view part) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return std::search(words.begin(), words.end(), part.begin(), part.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != words.end();
}

// What the library's refusals mean for the file, by what its words say:
// the first entry whose every part they mention wins.
struct Meaning {
  std::initializer_list<std::string_view> parts;
  std::string_view ours;
  bool with_words;  // whether the library's words add anything
};

const Meaning kMeanings[] = {
    {{"no suitable reader"}, "not a mesh in any format that can be read", false},
    {{"no meshes remaining"},
     "the file has no faces: only points or lines, or nothing at all",
     false},
    {{"has no faces"}, "the file has no faces", true},
    {{"sequence file"}, "the file holds animation sequences, not a model", true},
    {{"could not open"}, "a file that it names cannot be read", true},
    {{"unable to open"}, "a file that it names cannot be read", true},
    {{"is empty"}, "the file holds nothing to read", true},
    {{"too small"}, "the file is cut short: it ends before the data it announces", true},
    {{"end of file"}, "the file is cut short: it ends before the data it announces", true},
    {{"eof"}, "the file is cut short: it ends before the data it announces", true},
    {{"unexpected end"}, "the file is cut short: it ends before the data it announces", true},
    {{"magic"}, "the file's header is broken: it does not start as its format must", true},
    {{"header"}, "the file's header is broken: it does not start as its format must", true},
    {{"not of type"}, "the file is malformed: a field has the wrong type", true},
    {{"face", "index"}, "the file is malformed: a face names a vertex that does not exist", true},
    {{"out of range"}, "the file is malformed: it points outside itself", true},
    {{"resolving pointer"}, "the file is malformed: it points outside itself", true},
    {{"recursive"}, "the file's scene is broken: a part of it contains itself", true},
    {{"node graph"}, "the file's scene is broken", true},
    {{"no scene"}, "the file holds no scene", true},
    {{"parse"}, "the file is malformed: its text does not follow the format", true},
    {{"malformed"}, "the file is malformed: its text does not follow the format", true},
    {{"expected"}, "the file is malformed: its text does not follow the format", true},
    {{"not enough"}, "the file is malformed: a field holds too few values", true},
    {{"unknown file format"},
     "the file's header is broken: it does not start as its format must",
     true},
    {{"storage representation"},
     "the file is cut short or broken: it is neither text nor whole binary STL",
     true},
    {{"invalid"}, "the file is malformed", true},
};

// Pictures that a mesh names as textures are often offered in its place.
bool IsPicture(const std::string& path) {
  constexpr std::string_view kSignatures[] = {"\x89PNG", "\xff\xd8\xff", "GIF8", "BM"};
  char head[4] = {};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const ssize_t n = read(fd, head, sizeof head);
  close(fd);
  const std::string_view start(head, n > 0 ? static_cast<std::size_t>(n) : 0);
  return std::any_of(std::begin(kSignatures), std::end(kSignatures),
                     [&](std::string_view s) { return start.starts_with(s); });
}

std::uintmax_t FileBytes(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
}

}  // namespace

std::size_t MemoryCeiling() {
  constexpr std::size_t kMost = std::size_t{4} << 30;
  const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return kMost;
  const std::size_t half =
      static_cast<std::size_t>(pages) / 2 * static_cast<std::size_t>(page_size);
  return std::min(kMost, half);
}

bool AllocationFailuresAreCaught() {
  return !kSanitized;
}

std::string ExplainRefusal(std::string_view words, std::string_view path,
                           std::uintmax_t file_bytes) {
  if (file_bytes == 0) return "the file is empty";
  const std::string clean = CleanWords(words, path);
  // The Blender reader is the library's last resort for a file that no
  // other reader takes: its complaint means the format is unknown.
  if (Mentions(clean, "BLEND:") && !EndsWith(path, ".blend"))
    return "not a mesh in any format that can be read (assimp: " + clean + ")";
  for (const Meaning& m : kMeanings)
    if (std::all_of(m.parts.begin(), m.parts.end(),
                    [&](std::string_view part) { return Mentions(clean, part); }))
      return m.with_words && !clean.empty() ? std::string(m.ours) + " (assimp: " + clean + ")"
                                            : std::string(m.ours);
  if (clean.empty()) return "the file cannot be read as a mesh";
  return "the file cannot be read as a mesh (assimp: " + clean + ")";
}

MeshRead ReadMeshInChild(const std::string& path, TriangleSoup& soup, const Progress& progress) {
  const std::uintmax_t bytes = FileBytes(path);
  ReadLimits limits;
  limits.scale_to_input = true;
  limits.input_bytes = bytes;
  MeshRead read = ReadInChild(
      [&path](TriangleSoup& got, std::string& error, const Progress& report) {
        return LoadMeshFile(path, got, error, report);
      },
      soup, progress, limits);
  const std::string size = Counted(std::max(bytes, read.input_bytes), "byte", "bytes");
  switch (read.outcome) {
    case ReadOutcome::kRead:
      if (soup.triangles.empty()) {
        read.outcome = ReadOutcome::kRefused;
        read.error = "the file has no faces: nothing in it has a surface";
      }
      break;
    case ReadOutcome::kRefused:
      read.error =
          IsPicture(path) ? "a picture, not a mesh" : ExplainRefusal(read.error, path, bytes);
      break;
    case ReadOutcome::kOutOfMemory:
      // No real mesh needs that much for its size: the counts it gives
      // are wrong.
      // An allocation that failed outright counts as well as one stopped.
      if (read.beyond_input ||
          std::max<std::uintmax_t>(kLeastMemory, std::max(bytes, read.input_bytes) *
                                                     kMemoryPerInputByte) < limits.memory_bytes)
        read.error = "the file is broken: reading it would take far more memory than " + size +
                     " of mesh can need";
      else
        read.error = "the file is too large to read within the memory ceiling of " +
                     MemoryText(limits.memory_bytes);
      break;
    case ReadOutcome::kCrashed:
      read.error = "the file seems broken: the mesh reader crashed on it (signal " +
                   std::to_string(read.signal) + ", " + strsignal(read.signal) + ")";
      break;
    case ReadOutcome::kTooLong:
      if (read.beyond_input)
        read.error =
            "the file seems broken: reading it takes far longer than " + size + " of mesh can need";
      else
        read.error = "the file seems broken or too large: reading it did not end within " +
                     std::to_string(limits.cpu_seconds) + " s";
      break;
  }
  if (read.outcome != ReadOutcome::kRead) soup = {};
  return read;
}

MeshRead ReadInChild(const SoupReader& reader, TriangleSoup& soup, const Progress& progress,
                     const ReadLimits& limits) {
  MeshRead result;
  soup = {};
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    result.error = ErrnoText(errno);
    return result;
  }
  std::fflush(nullptr);  // the child must not inherit unwritten output
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    result.error = ErrnoText(errno);
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (pid == 0) {
    close(fds[0]);
    RunChild(reader, fds[1], parent, limits.cpu_seconds);
  }
  close(fds[1]);
  ChildWatch watch(fds[0], pid, limits);
  bool complete = false, malformed = false;
  for (;;) {
    char tag = 0;
    std::uint64_t length = 0;
    if (!watch.ReadExactly(&tag, 1)) break;
    if (!watch.ReadExactly(&length, sizeof length)) {
      malformed = true;
      break;
    }
    bool ok = true;
    if (tag == kProgress && length == sizeof(double)) {
      double fraction = 0;
      ok = watch.ReadExactly(&fraction, sizeof fraction);
      if (ok && progress) progress(fraction);
    } else if (tag == kError && length <= (1u << 16)) {
      result.error.resize(static_cast<std::size_t>(length));
      ok = watch.ReadExactly(result.error.data(), result.error.size());
    } else if (tag == kPositions) {
      ok = watch.ReadArray(length, soup.positions);
    } else if (tag == kTriangles) {
      ok = watch.ReadArray(length, soup.triangles);
      complete = ok;
    } else {
      ok = false;
    }
    if (!ok) {
      malformed = true;
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.beyond_input = watch.beyond_input();
  result.input_bytes = watch.input_bytes();
  if (watch.late() || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
    result.outcome = ReadOutcome::kTooLong;
  } else if (watch.over_ceiling() ||
             (WIFEXITED(status) && WEXITSTATUS(status) == kOutOfMemoryStatus)) {
    result.outcome = ReadOutcome::kOutOfMemory;
  } else if (WIFSIGNALED(status)) {
    result.outcome = ReadOutcome::kCrashed;
    result.signal = WTERMSIG(status);
  } else if (complete && !malformed && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    for (const Triangle& t : soup.triangles)
      for (std::uint32_t v : t)
        if (v >= soup.positions.size()) {
          soup = {};
          result.error = "the mesh reader sent a corner that names no vertex";
          return result;
        }
    result.outcome = ReadOutcome::kRead;
  } else {
    result.outcome = ReadOutcome::kRefused;
    if (result.error.empty()) result.error = "the mesh reader stopped without an answer";
  }
  if (result.outcome != ReadOutcome::kRead) soup = {};
  return result;
}

std::string ReadFailure(const MeshRead& read) {
  if (!read.error.empty()) return read.error;
  switch (read.outcome) {
    case ReadOutcome::kOutOfMemory:
      return "out of memory";
    case ReadOutcome::kTooLong:
      return "the mesh reader did not finish (it ran out of time)";
    case ReadOutcome::kCrashed:
      return "the mesh reader failed (signal " + std::to_string(read.signal) + ")";
    default:
      return "the mesh reader stopped without an answer";
  }
}

}  // namespace v10
