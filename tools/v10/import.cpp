// v10 import: any mesh that assimp reads, fitted to the object format.
#include <chrono>
#include <string>

#include "commands.h"
#include "file_io.h"
#include "mesh_fit.h"
#include "mesh_reader.h"
#include "object/object.h"
#include "object/v10_reader.h"
#include "object_report.h"
#include "progress.h"
#include "scene_io.h"

namespace v10 {

namespace {

// Converts a mesh from another program into a .v10 object and reports what was changed. RunImport
// checks the options, reads the input into a TriangleSoup, has FitMesh turn that into a V10Mesh
// within the limits, and writes it through WriteObjectFile; a failure at one step returns before
// the next. Only once the file is written does it print the report and put the result into the
// global Object, to see whether the spinning object stays on the page.
constexpr const char* kImportHelp =
    "Usage: v10 import MESH -o OUT.v10 [--radius R] [--max-vertices N] [--max-polygons N]\n"
    "\n"
    "Reads MESH in any format that assimp reads (OBJ, STL, PLY, OFF, 3DS, LWO,\n"
    "ASE, glTF, Collada, Blender ...), joins all its meshes with their node\n"
    "transforms, and makes an object that the demo shows well:\n"
    "  - centred on its bounding box and scaled so that the farthest vertex lies\n"
    "    R units from the centre (default 300, which keeps it on the page);\n"
    "  - coordinates rounded to whole units, vertices that meet welded;\n"
    "  - simplified until it has at most N vertices and polygons (300 each);\n"
    "  - every polygon counter-clockwise as seen from outside;\n"
    "  - flat neighbouring triangles joined into convex polygons of up to 20\n"
    "    corners, larger ones cut, polygons without area dropped.\n"
    "It prints what it did. R is a number from 1 to 1000; N from 1 to 300.\n";

constexpr double kMaxRadius = 1000;  // rounding keeps every vertex within 1023 units

// Sets the counts gathered during the fit beside the sizes of the finished mesh. Call it only
// after the file is written, since its last line says so.
void PrintReport(const std::string& in, const std::string& out, const FitResult& fit,
                 double seconds) {
  const FitReport& r = fit.report;
  std::printf("read %s: %zu triangles, %zu vertices\n", in.c_str(), r.input_triangles,
              r.input_vertices);
  std::printf("centred on (%.6g, %.6g, %.6g), scaled by %.6g\n", r.centre.x, r.centre.y, r.centre.z,
              r.scale);
  if (r.simplify_passes == 0) {
    std::printf("no simplification needed\n");
  } else {
    std::printf("simplified to %zu triangles in %d passes%s, error %.2f units\n",
                r.simplified_triangles, r.simplify_passes,
                r.sloppy ? " (without keeping the topology)" : "", r.simplify_error);
  }
  std::printf("welded %zu vertices that round to the same point, dropped %zu without area\n",
              r.welded, r.dropped);
  std::printf("turned %zu of %zu triangles to face outward\n", r.flipped, r.merged_triangles);
  std::printf("joined into %zu polygons of up to %zu corners, cut %zu of more than %d\n",
              fit.mesh.polygons.size(), r.largest_polygon, r.split, MaxPolygonVertices);
  std::printf("wrote %s: %zu vertices, %zu polygons (%.2f s)\n", out.c_str(),
              fit.mesh.vertices.size(), fit.mesh.polygons.size(), seconds);
}

}  // namespace

int RunImport(Args args) {
  ParsedArgs a;
  int status = kExitOk;
  if (!ParseArgs(
          "import", args,
          {{"-o", true}, {"--radius", true}, {"--max-vertices", true}, {"--max-polygons", true}}, a,
          status))
    return status;
  if (a.help) {
    PrintHelp(kImportHelp);
    return kExitOk;
  }
  FitOptions options;
  // Shared by both count options. The check against 300 comes first, so the narrowing to int below
  // loses nothing.
  long count = 0;
  if (a.Has("--radius") && !ParseReal(a.Value("--radius"), 1, kMaxRadius, options.radius))
    return UsageError("import", "--radius takes a number from 1 to 1000");
  // Each pair ties an option to the FitOptions field it sets through the pointer; an option not
  // given leaves that field at its default.
  for (const auto& [name, limit] : {std::pair{"--max-vertices", &options.max_vertices},
                                    std::pair{"--max-polygons", &options.max_polygons}}) {
    if (!a.Has(name)) continue;
    if (!ParseCount(a.Value(name), 1, MaxPolygons, count))
      return UsageError("import", std::string(name) + " takes a whole number from 1 to 300");
    *limit = static_cast<int>(count);
  }
  if (a.operands.empty()) return UsageError("import", "no mesh given");
  if (a.operands.size() > 1) return UsageError("import", "only one mesh can be imported at a time");
  if (!a.Has("-o")) return UsageError("import", "no output given (-o OUT.v10)");
  const std::string& in = a.operands[0];
  const std::string& out = a.Value("-o");
  // Checked before the mesh is read, so a wrong name costs no reading or fitting.
  if (!EndsWith(out, ".v10")) return UsageError("import", "OUT must end in .v10");

  std::string error;
  // A FIFO or a device would block the reader, a directory confuse it.
  if (!CheckInputFile(in, error)) return Fail(kExitBadInput, in, error);

  // A steady clock, so a change of the system time during a long import does not distort the
  // duration.
  const auto start = std::chrono::steady_clock::now();
  const bool show = ProgressBar::StderrIsTerminal();
  TriangleSoup soup;
  {
    // The braces end this bar before the one for fitting is made. soup is declared outside them
    // because FitMesh needs it.
    ProgressBar bar("reading", show);
    const MeshRead read = ReadMeshInChild(in, soup, [&](double f) { bar.Update(f); });
    if (read.outcome != ReadOutcome::kRead) return Fail(kExitBadInput, in, ReadFailure(read));
  }
  FitResult fit;
  {
    ProgressBar bar("fitting", show);
    fit = FitMesh(soup, options, [&](std::string_view what, double f) { bar.Update(f, what); });
  }
  if (!fit.ok) return Fail(kExitBadInput, in, fit.error);

  status = WriteObjectFile(fit.mesh, out, {in});
  if (status != kExitOk) return status;
  // The time covers reading, fitting and writing, but not the page check below.
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  PrintReport(in, out, fit, took.count());
  // Only a radius beyond the default can carry the object off the page.
  if (ReadV10(EncodeV10(fit.mesh), Object).ok) {
    // FollowSpinOnPage takes no mesh, which is why the result was just encoded and read back into
    // the global Object. The file is already written, so the note changes neither the output nor
    // the exit status.
    const PageExit exit = FollowSpinOnPage();
    if (exit.leaves)
      std::printf("note: vertex %d leaves the page on frame %d; --radius 300 keeps it on\n",
                  exit.vertex, exit.frame);
  }
  return kExitOk;
}

}  // namespace v10
