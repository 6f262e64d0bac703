// v10 import: any mesh that assimp reads, fitted to the object format.
#include <chrono>
#include <new>
#include <string>
#include <utility>

#include "commands/commands.h"
#include "mesh/mesh_fit.h"
#include "mesh/mesh_reader.h"
#include "mesh/object_report.h"
#include "mesh/scene_io.h"
#include "object/object.h"
#include "object/v10_reader.h"
#include "plumbing/file_io.h"
#include "plumbing/progress.h"

namespace v10 {

namespace {

// The limits in this text are typed by hand, while the code takes them from kMaxRadius,
// MaxVertices, MaxPolygons and kShapeWarning. A change to one of those needs a change here.
constexpr const char* kImportHelp =
    "Usage: v10 import MESH -o OUT.v10 [--radius R] [--max-vertices N] [--max-polygons N] [-q]\n"
    "\n"
    "Reads MESH in any format that assimp reads (OBJ, STL, PLY, OFF, 3DS, LWO,\n"
    "ASE, glTF, Collada, Blender ...; an OBJ file of 1 MB or more by the\n"
    "tool's own reader of its vertices and faces), joins all its meshes with\n"
    "their node transforms, and makes an object that the demo shows well:\n"
    "  - centred on its bounding box and sized as large as the page allows: the\n"
    "    largest whole radius at which every vertex stays on the page through\n"
    "    the whole spin (--radius R puts the farthest vertex R units out);\n"
    "  - coordinates rounded to whole units, vertices that meet welded;\n"
    "  - in a mesh far over the budget, what no view from outside shows (a\n"
    "    part inside another) left out;\n"
    "  - simplified to use the budget of N vertices and polygons (300 each):\n"
    "    keeping the topology where that gets there and keeps the shape, by\n"
    "    clustering vertices otherwise (many-part scenes), the openings that\n"
    "    clustering leaves in the surface closed where the spin then shows\n"
    "    fewer holes;\n"
    "  - every polygon counter-clockwise as seen from outside, by the same\n"
    "    test that 'v10 check' makes;\n"
    "  - flat neighbouring triangles joined into convex polygons of up to 20\n"
    "    corners, larger ones cut, polygons without area dropped.\n"
    "It prints what it did, with the shape error: the mean distance between\n"
    "the mesh's surface and the object's, both ways, and a warning above 3%\n"
    "of the radius. R is a number from 1 to 1000; N from 1 to 300. -q (--quiet)\n"
    "prints neither the report nor the progress bar, only warnings and errors.\n"
    "\n"
    "The mesh is read in a separate process whose memory in use may reach 4 GiB,\n"
    "or half of the machine's memory if that is less: a file that makes the\n"
    "reader crash, loop or grow without bound gives an error that says what is\n"
    "wrong with the file, not a crash.\n";

// Rounding moves a coordinate by at most 0.5, and so a vertex by at most 0.87 (half the square
// root of 3): from 1000 units out it stays below 1001.
constexpr double kMaxRadius = 1000;  // rounding keeps every vertex within 1023 units

// Tells the fit's steps from the counts in its report. Lines for things that may not have happened
// are printed only when their count is above zero. It divides by the report's radius, so it is
// meant for a fit that succeeded.
void PrintReport(const std::string& in, const std::string& out, const FitResult& fit,
                 double seconds) {
  const FitReport& r = fit.report;
  std::printf("read %s: %s, %s\n", in.c_str(),
              Counted(r.input_triangles, "triangle", "triangles").c_str(),
              Counted(r.input_vertices, "vertex", "vertices").c_str());
  if (r.dropped_degenerate > 0)
    std::printf("dropped %s without three distinct corners\n",
                Counted(r.dropped_degenerate, "triangle", "triangles").c_str());
  if (r.dropped_repeated > 0)
    std::printf("dropped %s on the corners of an earlier one\n",
                Counted(r.dropped_repeated, "triangle", "triangles").c_str());
  std::printf("centred on (%.6g, %.6g, %.6g)\n", r.centre.x, r.centre.y, r.centre.z);
  if (r.hidden > 0)
    std::printf("left out %s that no view from outside shows\n",
                Counted(r.hidden, "triangle", "triangles").c_str());
  if (r.simplify_passes == 0) {
    std::printf("no simplification needed\n");
  } else {
    // `topology_short` matters only when `clustered` is set: it tells a forced choice of
    // clustering from one made because the result lay nearer the shape.
    const char* how = !r.clustered       ? "keeping the topology"
                      : r.topology_short ? "by clustering vertices (keeping the topology could "
                                           "not reach the limits)"
                                         : "by clustering vertices (nearer the shape than keeping "
                                           "the topology)";
    std::printf("simplified to %s in %s, %s\n",
                Counted(r.simplified_triangles, "triangle", "triangles").c_str(),
                Counted(static_cast<std::size_t>(r.simplify_passes), "pass", "passes").c_str(),
                how);
    if (r.closed_openings > 0)
      std::printf("closed %s that clustering left in the surface\n",
                  Counted(r.closed_openings, "opening", "openings").c_str());
  }
  if (r.radius_given)
    std::printf("sized to a radius of %.6g units, as asked (scaled by %.6g)\n", r.radius, r.scale);
  else
    std::printf(
        "sized to a radius of %.0f units, the largest that keeps every vertex on the page "
        "through the spin (scaled by %.6g)\n",
        r.radius, r.scale);
  std::printf("welded %s that round to the same point, dropped %zu without area",
              Counted(r.welded, "vertex", "vertices").c_str(), r.dropped);
  // The sentence is printed in pieces, so the newline waits until this optional end is out; the
  // next line is built the same way.
  if (r.repeated > 0) std::printf(" and %zu on the corners of another", r.repeated);
  std::printf("\n");
  std::printf("turned %zu of %s to face outward", r.flipped,
              Counted(r.merged_triangles, "triangle", "triangles").c_str());
  if (r.turned_polygons > 0)
    std::printf(", and %s after joining",
                Counted(r.turned_polygons, "polygon", "polygons").c_str());
  std::printf("\n");
  // Polygons left out for facing inward were joined first, so they are added back: 98 in the mesh
  // and 2 left out read as "joined into 100 polygons". The line that follows accounts for the 2.
  std::printf("joined into %s of up to %zu corners, cut %zu of more than %d\n",
              Counted(fit.mesh.polygons.size() + r.facing_away, "polygon", "polygons").c_str(),
              r.largest_polygon, r.split, MaxPolygonVertices);
  if (r.facing_away > 0)
    std::printf("left out %s that faced inward whichever way round\n",
                Counted(r.facing_away, "polygon", "polygons").c_str());
  // The percentages are shares of the radius: an error of 5 units at radius 200 prints as 2.5%.
  std::printf("shape error: %.2f units on average (%.1f%% of the radius), at most %.2f (%.1f%%)\n",
              r.shape_error, 100 * r.shape_error / r.radius, r.shape_error_most,
              100 * r.shape_error_most / r.radius);
  std::printf("wrote %s: %s, %s (%.2f s)\n", out.c_str(),
              Counted(fit.mesh.vertices.size(), "vertex", "vertices").c_str(),
              Counted(fit.mesh.polygons.size(), "polygon", "polygons").c_str(), seconds);
}

}  // namespace

// Checks the arguments, then the input, then reads, fits and writes. The report and the warnings
// come last, once the object is on disk, and no warning changes the exit status.
int RunImport(Args args) {
  ParsedArgs a;
  int status = kExitOk;
  if (!ParseArgs("import", args,
                 {{"-o", true},
                  {"--radius", true},
                  {"--max-vertices", true},
                  {"--max-polygons", true},
                  {"-q", false},
                  {"--quiet", false}},
                 a, status))
    return status;
  if (a.help) {
    PrintHelp(kImportHelp);
    return kExitOk;
  }
  FitOptions options;
  long count = 0;
  // Without the option, `options.radius` keeps the default of FitOptions; the range is checked
  // only for a value that was given.
  if (a.Has("--radius") && !ParseReal(a.Value("--radius"), 1, kMaxRadius, options.radius))
    return UsageError("import", "--radius takes a number from 1 to 1000");
  // Ties an option's name to its upper limit and to the field it fills, so one loop parses both
  // and words both errors.
  struct Limit {
    const char* name;
    int most;
    int* value;
  };
  for (const Limit& limit : {Limit{"--max-vertices", MaxVertices, &options.max_vertices},
                             Limit{"--max-polygons", MaxPolygons, &options.max_polygons}}) {
    if (!a.Has(limit.name)) continue;
    // ParseCount works in long. `limit.most` is an int, so a count that passes can be narrowed to
    // int without loss.
    if (!ParseCount(a.Value(limit.name), 1, limit.most, count))
      return UsageError("import", std::string(limit.name) + " takes a whole number from 1 to " +
                                      std::to_string(limit.most));
    *limit.value = static_cast<int>(count);
  }
  if (a.operands.empty()) return UsageError("import", "no mesh given");
  if (a.operands.size() > 1) return UsageError("import", "only one mesh can be imported at a time");
  if (!a.Has("-o")) return UsageError("import", "no output given (-o OUT.v10)");
  const std::string& in = a.operands[0];
  const std::string& out = a.Value("-o");
  if (!EndsWith(out, ".v10")) return UsageError("import", "OUT must end in .v10");

  std::string error;
  // A FIFO or a device would block the reader, a directory confuse it.
  if (!CheckInputFile(in, error)) return Fail(kExitBadInput, in, error);

  // Started after the argument checks: the time reported covers reading, fitting and writing.
  const auto start = std::chrono::steady_clock::now();
  const bool quiet = a.Has("-q") || a.Has("--quiet");
  // The bar needs a terminal on standard error, so a log that collects the errors gets no bar in
  // it.
  const bool show = !quiet && ProgressBar::StderrIsTerminal();
  TriangleSoup soup;
  // Declared outside the try block because the writing, the report and the warnings below still
  // need it.
  FitResult fit;
  try {
    {
      // The inner block ends this bar before the one for fitting is made, so the two are never
      // alive together.
      ProgressBar bar("reading", show);
      const MeshRead read = ReadMeshInChild(in, soup, [&](double f) { bar.Update(f); });
      if (read.outcome != ReadOutcome::kRead) return Fail(kExitBadInput, in, ReadFailure(read));
    }
    ProgressBar bar("fitting", show);
    // The soup is moved in, as it may be large and nothing below reads it again.
    fit = FitMesh(std::move(soup), options,
                  [&](std::string_view what, double f) { bar.Update(f, what); });
  } catch (const std::bad_alloc&) {
    // Covers this process, which holds the whole soup and does the fitting; the child that reads
    // the mesh is a separate process with its own outcome in `read`. Running out here becomes an
    // ordinary error line.
    return Fail(kExitBadInput, in, "out of memory");
  }
  if (!fit.ok) return Fail(kExitBadInput, in, fit.error);

  // The mesh's path goes along so that the object can't be written over it. The call prints its
  // own message on failure, so the status is simply passed on.
  status = WriteObjectFile(fit.mesh, out, {in});
  if (status != kExitOk) return status;
  // Taken before the report is printed, so the printing is not counted.
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!quiet) PrintReport(in, out, fit, took.count());
  // Compares with a share of the radius, not with a fixed number of units, so small and large
  // objects are judged alike. This warning and those below ignore `quiet`.
  if (fit.report.shape_error > kShapeWarning * fit.report.radius) {
    char text[160];
    // snprintf gives one decimal, which std::to_string can't, and it cuts the text at the size of
    // the buffer instead of writing past it.
    std::snprintf(text, sizeof text,
                  "warning: the object lies %.1f%% of its radius from the mesh on average; "
                  "it may not look like it",
                  100 * fit.report.shape_error / fit.report.radius);
    Fail(kExitOk, in, text);
  }
  // Counted picks the noun and verb together, so that one polygon "seems" and several "seem".
  if (fit.report.inward_left > 0)
    Fail(kExitOk, out,
         "warning: " +
             Counted(fit.report.inward_left, "polygon still seems", "polygons still seem") +
             " to face inward (v10 check tells the same)");
  // Only a given radius can carry the object off the page.
  if (ReadV10(EncodeV10(fit.mesh), Object).ok) {
    const PageExit exit = FollowSpinOnPage();
    if (exit.leaves)
      Fail(kExitOk, out,
           "warning: vertex " + std::to_string(exit.vertex) + " leaves the page on frame " +
               std::to_string(exit.frame) + "; without --radius the size keeps it on");
  }
  return kExitOk;
}

}  // namespace v10
