/*
 * Runs a mesh reader in a forked child and takes its triangles back over a pipe, so that a crash,
 * a loop or a failed allocation ends the child alone. The child limits its own resources, runs the
 * reader, sends tagged records and exits with a status; the parent collects records until the pipe
 * ends, reaps the child and weighs records, status and deadline into one outcome. The child must
 * send its triangles last, because the parent takes a whole triangle record as the sign of a
 * finished answer.
 */
#include "mesh_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <vector>

#include "file_io.h"
#include "scene_io.h"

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

// Records on the pipe: a tag, a 64-bit length, then the payload.
enum Tag : char { kProgress = 'P', kError = 'E', kPositions = 'V', kTriangles = 'T' };

// Stays -1 in the parent; RunChild sets it after the fork, so the progress callback reaches the
// pipe without capturing anything.
int child_pipe = -1;

// The length goes out in the machine's own byte order, which suits a pipe between two copies of
// one process. An empty error text is a header alone.
bool Send(int fd, Tag tag, const void* data, std::uint64_t length) {
  std::uint8_t header[9];
  header[0] = static_cast<std::uint8_t>(tag);
  std::memcpy(header + 1, &length, sizeof length);
  return WriteAll(fd, header) &&
         WriteAll(fd, std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data),
                                                    static_cast<std::size_t>(length)));
}

// operator new calls this when it finds no memory. Leaving at once with its own status lets the
// parent tell exhaustion from a crash.
void OutOfMemory() {
  _exit(kOutOfMemoryStatus);
}

[[noreturn]] void RunChild(const SoupReader& reader, int fd, int cpu_seconds) {
  child_pipe = fd;
  CapMemory();
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  // A reader caught in a loop is stopped by SIGXCPU instead of hanging.
  const rlimit cpu{static_cast<rlim_t>(cpu_seconds), static_cast<rlim_t>(cpu_seconds) + 1};
  // The hard limit lies one second above the soft one: at 600 the child gets SIGXCPU, which the
  // parent reads as a timeout, and SIGKILL at 601 only if it is still running.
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

// False at the end of the pipe, on an error, or once the deadline has
// passed (then `late` is set).
bool ReadExactly(int fd, void* data, std::size_t length, Clock::time_point deadline, bool& late) {
  auto* at = static_cast<std::uint8_t*>(data);
  while (length > 0) {
    // Worked out anew on each turn, so neither short reads nor interrupted calls can stretch the
    // deadline.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd ready{fd, POLLIN, 0};
    const int polled =
        left.count() > 0
            ? poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)))
            : 0;
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) {
      late = true;
      return false;
    }
    // A pipe may hand over less than was asked for; the loop goes on from where it stopped. Zero
    // means the writer has gone, even halfway through a record.
    const ssize_t n = read(fd, at, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

template <typename T>
bool ReadArray(int fd, std::uint64_t length, std::vector<T>& out, Clock::time_point deadline,
               bool& late) {
  if (length % sizeof(T) != 0) return false;
  out.resize(static_cast<std::size_t>(length / sizeof(T)));
  return ReadExactly(fd, out.data(), static_cast<std::size_t>(length), deadline, late);
}

}  // namespace

// Where the system does not tell its memory, the ceiling is 4 GiB. A machine with 4 GiB gets 2,
// one with 16 gets 4.
std::size_t MemoryCeiling() {
  constexpr std::size_t kMost = std::size_t{4} << 30;
  const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return kMost;
  const std::size_t half =
      static_cast<std::size_t>(pages) / 2 * static_cast<std::size_t>(page_size);
  return std::min(kMost, half);
}

bool MemoryIsCapped() {
  return !kSanitized;
}

void CapMemory() {
  if (kSanitized) return;
  const rlim_t ceiling = MemoryCeiling();
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0) return;
  // A tighter limit already in force stays. Past this line the soft limit is above the ceiling, so
  // the hard one is too and the new value fits under it.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= ceiling) return;
  limit.rlim_cur = ceiling;
  setrlimit(RLIMIT_AS, &limit);
}

MeshRead ReadMeshInChild(const std::string& path, TriangleSoup& soup, const Progress& progress) {
  return ReadInChild(
      [&path](TriangleSoup& read, std::string& error, const Progress& report) {
        return LoadMeshFile(path, read, error, report);
      },
      soup, progress);
}

MeshRead ReadInChild(const SoupReader& reader, TriangleSoup& soup, const Progress& progress,
                     int cpu_seconds) {
  MeshRead result;
  soup = {};
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    result.error = ErrnoText(errno);
    return result;
  }
  std::fflush(nullptr);  // the child must not inherit unwritten output
  const pid_t pid = fork();
  if (pid < 0) {
    result.error = ErrnoText(errno);
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (pid == 0) {
    close(fds[0]);
    RunChild(reader, fds[1], cpu_seconds);
  }
  // While the parent held a write end open, the pipe would never report its end and the loop below
  // would run to the deadline.
  close(fds[1]);
  // A reader that waits without working (on a lock, on a device) is not
  // stopped by the processor limit: twice that much time, by the clock.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2 * cpu_seconds);
  bool complete = false, malformed = false, late = false;
  for (;;) {
    char tag = 0;
    std::uint64_t length = 0;
    // Only here, between records, may the pipe end without the answer counting as malformed.
    if (!ReadExactly(fds[0], &tag, 1, deadline, late)) break;
    if (!ReadExactly(fds[0], &length, sizeof length, deadline, late)) {
      malformed = true;
      break;
    }
    bool ok = true;
    if (tag == kProgress && length == sizeof(double)) {
      double fraction = 0;
      ok = ReadExactly(fds[0], &fraction, sizeof fraction, deadline, late);
      if (ok && progress) progress(fraction);
    } else if (tag == kError) {
      result.error.resize(static_cast<std::size_t>(length));
      ok = ReadExactly(fds[0], result.error.data(), result.error.size(), deadline, late);
    } else if (tag == kPositions) {
      ok = ReadArray(fds[0], length, soup.positions, deadline, late);
    } else if (tag == kTriangles) {
      ok = ReadArray(fds[0], length, soup.triangles, deadline, late);
      complete = ok;
    } else {
      ok = false;
    }
    if (!ok) {
      malformed = true;
      break;
    }
  }
  if (late) kill(pid, SIGKILL);
  // Closed before the wait: a child still writing then gets an error instead of blocking on a full
  // pipe while the parent waits for it.
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Tested first, because the SIGKILL sent for lateness would otherwise count as a crash.
  if (late || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
    result.outcome = ReadOutcome::kTooLong;
  } else if (WIFSIGNALED(status)) {
    result.outcome = ReadOutcome::kCrashed;
    result.signal = WTERMSIG(status);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == kOutOfMemoryStatus) {
    result.outcome = ReadOutcome::kOutOfMemory;
  } else if (complete && !malformed && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    // The corners came as raw bytes; with 100 positions the highest good index is 99. On a bad one
    // the outcome keeps its initial kRefused.
    for (const Triangle& t : soup.triangles)
      for (std::uint32_t v : t)
        if (v >= soup.positions.size()) {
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
  switch (read.outcome) {
    case ReadOutcome::kOutOfMemory:
      return "out of memory";
    case ReadOutcome::kTooLong:
      return "the mesh reader did not finish (it ran out of time)";
    case ReadOutcome::kCrashed:
      return "the mesh reader failed (signal " + std::to_string(read.signal) + ")";
    default:
      return read.error;
  }
}

}  // namespace v10
