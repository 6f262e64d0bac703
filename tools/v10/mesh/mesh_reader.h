#pragma once
// Reading a mesh file with assimp in a child process: a library that
// crashes, loops or runs out of memory on a hostile file takes only the
// child down, and the command says what is wrong with the file.
//
// The parent watches the child's memory in use and stops it above the
// ceiling; the child sends the triangles back through a pipe, with its
// progress on the way, and dies with the parent however the parent ends.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "mesh/mesh_fit.h"

namespace v10 {

// Memory in use that a reading may reach: 4 GiB, or half of the machine's
// memory if that is less.
std::size_t MemoryCeiling();

// Whether an allocation that cannot be met fails as out of memory in this
// build: not under the sanitizers, whose allocator reports and ends the
// process itself.
bool AllocationFailuresAreCaught();

enum class ReadOutcome { kRead, kRefused, kOutOfMemory, kCrashed, kTooLong };

struct MeshRead {
  ReadOutcome outcome = ReadOutcome::kRefused;
  // Why it failed: the reader's reason when refused; from ReadMeshInChild,
  // what is wrong with the file, for every outcome.
  std::string error;
  int signal = 0;  // when crashed
  // Out of memory or time by the measure of the input's size, not of the
  // limits as a whole.
  bool beyond_input = false;
  std::uintmax_t input_bytes = 0;  // what the reader had read by its end
};

using Progress = std::function<void(double)>;
// Fills the soup, or returns false with the reason.
using SoupReader = std::function<bool(TriangleSoup&, std::string& error, const Progress&)>;

// Processor seconds a reading may take before it is stopped.
inline constexpr int kMaxReadSeconds = 600;

struct ReadLimits {
  int cpu_seconds = kMaxReadSeconds;  // and twice that by the clock
  std::size_t memory_bytes = MemoryCeiling();
  // Whether the limits also follow the input: no real mesh takes more than
  // kMemoryPerInputByte times, or kSecondsPerInputMegabyte for each
  // megabyte, of the larger of input_bytes and what the reader has read
  // so far (the files a scene names count), above kLeastMemory and
  // kLeastSeconds.
  bool scale_to_input = false;
  std::uintmax_t input_bytes = 0;
};

inline constexpr std::size_t kLeastMemory = std::size_t{512} << 20;
inline constexpr std::uintmax_t kMemoryPerInputByte = 1024;
inline constexpr int kLeastSeconds = 20;
inline constexpr int kSecondsPerInputMegabyte = 2;

// Runs `read` in a child process within the limits and takes its
// triangles back.
MeshRead ReadInChild(const SoupReader& read, TriangleSoup& soup, const Progress& progress = {},
                     const ReadLimits& limits = {});

// Every mesh of the file's scene placed by its node's transform, as one set
// of triangles, read by assimp in a child. `progress` hears how far the
// reading has come, 0..1. A failure's `error` says what is wrong in terms
// of the file (no faces, a broken header, cut short ...), with assimp's own
// words in brackets where they add something.
MeshRead ReadMeshInChild(const std::string& path, TriangleSoup& soup,
                         const Progress& progress = {});

// What is wrong with the file at `path`, of `file_bytes` bytes, that
// assimp refused with `words`: our words, then assimp's in brackets.
std::string ExplainRefusal(std::string_view words, std::string_view path,
                           std::uintmax_t file_bytes);

// The message for a read that did not succeed: its `error` when it has
// one, otherwise what happened to the reader.
std::string ReadFailure(const MeshRead& read);

}  // namespace v10
