// v10 info: what an object holds and how much of the format's room it uses.
#include <memory>
#include <string>

#include "commands/commands.h"
#include "mesh/object_report.h"
#include "object/object.h"

namespace v10 {

namespace {

constexpr const char* kInfoHelp =
    "Usage: v10 info FILE...\n"
    "\n"
    "Prints, for each FILE, the counts of vertices, polygons and corners against the limits\n"
    "of 300 vertices, 300 polygons and 20 corners a polygon, the bounding box,\n"
    "the radius (the farthest vertex from the centre) and how many polygons\n"
    "have each number of corners. A file that cannot be read is reported and\n"
    "the others are still shown; the status is then 1.\n";

int Share(std::size_t part, std::size_t whole) {
  return static_cast<int>((part * 100 + whole / 2) / whole);
}

// The facts of one file; false after a message when it cannot be read.
bool PrintInfo(const std::string& path) {
  // An object of its own, on the heap: the records are large, and the
  // global Object is the engine's.
  const auto object = std::make_unique<ObjectTYPE>();
  if (!LoadV10File(path, *object)) return false;
  const V10Mesh mesh = MeshFromObject(*object);
  const ObjectFacts f = StudyObject(mesh);
  std::printf("%s\n", path.c_str());
  std::printf("  vertices      %4zu of %d (%d%%)\n", f.vertices, MaxVertices,
              Share(f.vertices, MaxVertices));
  std::printf("  polygons      %4zu of %d (%d%%)\n", f.polygons, MaxPolygons,
              Share(f.polygons, MaxPolygons));
  std::printf("  corners       %4zu in all, at most %zu of %d in one polygon\n", f.corners,
              f.largest_polygon, MaxPolygonVertices);
  if (f.vertices > 0) {
    std::printf("  bounding box  x %d..%d, y %d..%d, z %d..%d\n", f.low[0], f.high[0], f.low[1],
                f.high[1], f.low[2], f.high[2]);
    std::printf("  radius        %.1f units from the centre (sound up to 1023)\n", f.radius);
  }
  if (!f.sizes.empty()) {
    std::printf("  polygon sizes");
    for (const auto& [corners, count] : f.sizes) std::printf("  %zu corners: %zu", corners, count);
    std::printf("\n");
  }
  FlushStandardOutput();  // before the next file's message, if any
  return true;
}

}  // namespace

int RunInfo(Args args) {
  ParsedArgs a;
  int status = kExitOk;
  if (!ParseArgs("info", args, {}, a, status)) return status;
  if (a.help) {
    PrintHelp(kInfoHelp);
    return kExitOk;
  }
  if (a.operands.empty()) return UsageError("info", "no file given");
  for (const std::string& path : a.operands)
    if (!PrintInfo(path)) status = kExitBadInput;
  return status;
}

}  // namespace v10
