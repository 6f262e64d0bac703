// v10 export: an object in a format that other programs open.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "byte_sink.h"
#include "commands.h"
#include "object/object.h"
#include "scene_io.h"

namespace v10 {

namespace {

// Turns one object file into a mesh file for other programs. RunExport walks the arguments itself,
// takes the format from the output's ending, loads the object into the global Object, makes a
// V10Mesh from it and has ExportObject write that through an OutputFile. The output takes effect
// with Commit, which is reached only when the export has succeeded.
constexpr const char* kExportHelp =
    "Usage: v10 export FILE.v10 -o OUT.obj|OUT.ply|OUT.stl\n"
    "\n"
    "Writes the object as one mesh in the format that OUT's ending names:\n"
    "Wavefront OBJ and ASCII PLY keep the polygons, binary STL gets each\n"
    "polygon as a fan of triangles. Coordinates are the object's own units.\n"
    "Polygons of fewer than three corners are left out.\n";

}  // namespace

int RunExport(Args args) {
  std::string in, out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (IsHelp(arg)) {
      std::fputs(kExportHelp, stdout);
      return kExitOk;
    }
    if (arg == "-o") {
      // The argument after -o is taken whatever it looks like, and the ++i below keeps it from
      // being read again as the object's name.
      if (i + 1 >= args.size()) return UsageError("export", "-o needs a file name");
      out = args[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("export", "unknown option '" + std::string(arg) + "'");
    } else if (in.empty()) {
      in = arg;
    } else {
      return UsageError("export", "only one object can be exported at a time");
    }
  }
  if (in.empty()) return UsageError("export", "no object file given");
  if (out.empty()) return UsageError("export", "no output given (-o OUT.obj|.ply|.stl)");
  ExportFormat format;
  if (!ExportFormatFor(out, format))
    return UsageError("export", "OUT must end in .obj, .ply or .stl");
  if (!LoadV10File(in, Object)) return kExitBadInput;
  const V10Mesh mesh = MeshFromObject(Object);
  // Such polygons are left out of the export, so an object with nothing else would give an empty
  // mesh. It is refused here, before the output is opened.
  if (std::none_of(mesh.polygons.begin(), mesh.polygons.end(),
                   [](const V10Polygon& p) { return p.corners.size() >= 3; }))
    return Fail(kExitBadInput, in, "the object has no polygon of three corners or more to export");
  OutputFile file(out);
  if (!file.is_open()) return Fail(kExitBadInput, out, std::strerror(errno));
  std::string error;
  if (!ExportObject(mesh, format, file.sink(), error)) return Fail(kExitBadInput, out, error);
  if (!file.Commit()) return Fail(kExitBadInput, out, std::strerror(errno));
  return kExitOk;
}

}  // namespace v10
