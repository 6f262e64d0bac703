// v10 export: an object in a format that other programs open.
#include <algorithm>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "mesh/scene_io.h"
#include "object/object.h"
#include "plumbing/file_io.h"

namespace v10 {

namespace {

constexpr const char* kExportHelp =
    "Usage: v10 export FILE.v10 -o OUT.obj|OUT.ply|OUT.stl\n"
    "\n"
    "Writes the object as one mesh in the format that OUT's ending names:\n"
    "Wavefront OBJ and ASCII PLY keep the polygons, binary STL gets each\n"
    "polygon as a fan of triangles. Coordinates are the object's own units.\n"
    "Polygons of fewer than three corners are left out.\n";

}  // namespace

// Settles every question about the command line before it touches a file: mistakes there end with
// the usage status, and failures from loading onwards with kExitBadInput.
int RunExport(Args args) {
  ParsedArgs a;
  int status = kExitOk;
  if (!ParseArgs("export", args, {{"-o", true}}, a, status)) return status;
  if (a.help) {
    PrintHelp(kExportHelp);
    return kExitOk;
  }
  if (a.operands.empty()) return UsageError("export", "no object file given");
  if (a.operands.size() > 1)
    return UsageError("export", "only one object can be exported at a time");
  if (!a.Has("-o")) return UsageError("export", "no output given (-o OUT.obj|.ply|.stl)");
  const std::string& in = a.operands[0];
  const std::string& out = a.Value("-o");
  // Left unset here; it is read only after ExportFormatFor has accepted the ending of OUT.
  ExportFormat format;
  if (!ExportFormatFor(out, format))
    return UsageError("export", "OUT must end in .obj, .ply or .stl");
  // An object of its own, on the heap: the records are large, and the
  // global Object is the engine's.
  const auto object = std::make_unique<ObjectTYPE>();
  // LoadV10File has already printed the reason, so only the status is left to return.
  if (!LoadV10File(in, *object)) return kExitBadInput;
  const V10Mesh mesh = MeshFromObject(*object);
  // Tested before the output is opened, so an object of nothing but points and lines starts no
  // file. An object without polygons ends here too, as none_of is true for an empty range.
  if (std::none_of(mesh.polygons.begin(), mesh.polygons.end(),
                   [](const V10Polygon& p) { return p.corners.size() >= 3; }))
    return Fail(kExitBadInput, in, "the object has no polygon of three corners or more to export");
  OutputFile file;
  std::string error;
  if (!file.Open(out, {in}, error)) return Fail(kExitBadInput, out, error);
  if (!ExportObject(mesh, format, file.sink(), error)) return Fail(kExitBadInput, out, error);
  // Reached only once ExportObject has reported success, so a half-written export is not
  // committed.
  if (!file.Commit(error)) return Fail(kExitBadInput, out, error);
  return kExitOk;
}

}  // namespace v10
