#pragma once
// Reading a mesh file with assimp in a child process: a library that
// crashes or runs out of memory on a hostile file takes only the child
// down, and the command says what happened.
//
// The child's address space is capped at MemoryCeiling(); it sends the
// triangles back through a pipe, with its progress on the way.
#include <cstddef>
#include <functional>
#include <string>

#include "mesh_fit.h"

namespace v10 {

// 4 GiB, or half of the machine's memory if that is less.
std::size_t MemoryCeiling();

// Caps this process's address space at MemoryCeiling() (not under the
// sanitizers, whose shadow memory takes more address space than that).
void CapMemory();
// Whether CapMemory() sets a ceiling in this build.
bool MemoryIsCapped();

enum class ReadOutcome { kRead, kRefused, kOutOfMemory, kCrashed, kTooLong };

struct MeshRead {
  ReadOutcome outcome = ReadOutcome::kRefused;
  std::string error;  // the library's reason, when refused
  int signal = 0;     // when crashed
};

using Progress = std::function<void(double)>;
// Fills the soup, or returns false with the reason.
using SoupReader = std::function<bool(TriangleSoup&, std::string& error, const Progress&)>;

// Processor seconds a reading may take before it is stopped.
inline constexpr int kMaxReadSeconds = 600;

// Runs `read` in a child process under the memory ceiling, a limit of
// `cpu_seconds` of processor time and twice that by the clock, and takes
// its triangles back.
MeshRead ReadInChild(const SoupReader& read, TriangleSoup& soup, const Progress& progress = {},
                     int cpu_seconds = kMaxReadSeconds);

// Every mesh of the file's scene placed by its node's transform, as one set
// of triangles, read by assimp in a child. `progress` hears how far the
// reading has come, 0..1.
MeshRead ReadMeshInChild(const std::string& path, TriangleSoup& soup,
                         const Progress& progress = {});

// The message for a read that did not succeed: "out of memory", "the mesh
// reader failed (signal 11)", that it ran out of time, or the library's
// reason.
std::string ReadFailure(const MeshRead& read);

}  // namespace v10
