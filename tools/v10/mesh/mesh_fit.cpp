// The fit as a whole: its steps in order, each in a file of its own
// (fit_steps.h says what passes between them).
#include "mesh/mesh_fit.h"

#include <algorithm>

#include "mesh/fit_steps.h"

namespace v10 {

namespace {

using fit::Attempt;
using fit::Candidate;
using fit::Limits;
using fit::Source;
using fit::SourceError;

// The radius the simplification works at before the size is chosen.
constexpr double kWorkRadius = 300;

// Steps 3 to 5: the size follows from the simplified vertices, and
// rounding at that size may change the counts, so the mesh is simplified
// again at the new size when it does. `radius` comes in as the size to
// work at (the given one, if any) and goes out as the size chosen.
bool SimplifyAndSize(const Source& source, SourceError& source_error, const Limits& limits,
                     bool radius_given, const FitProgress& step, Candidate& chosen, Attempt& object,
                     double& radius, std::string& error) {
  fit::Simplifier simplifier(source.At(1), source.triangles);
  bool nothing_left = false;
  for (int round = 0; round < 3; ++round) {
    const std::vector<Vec3> scaled = source.At(radius);
    Candidate candidate =
        fit::Simplify(simplifier, source_error, source.triangles, scaled, radius, limits, step);
    nothing_left = candidate.nothing_left;
    if (!candidate.fits) break;
    chosen = std::move(candidate);
    if (radius_given) {
      object = fit::BuildObject(scaled, chosen.triangles, chosen.closed, true);
      return true;
    }
    if (step) step("sizing", 0.9);
    if (fit::SizeToPage(source, chosen, limits, object, radius)) return true;
  }
  if (chosen.fits)
    error = "cannot be sized to stay on the page within the limits";
  else if (nothing_left)
    error = "nothing with an area is left after rounding to whole units";
  else
    error = "cannot be simplified to within " + std::to_string(limits.vertices) + " vertices and " +
            std::to_string(limits.polygons) + " polygons";
  return false;
}

void Describe(const Candidate& chosen, const Attempt& object, FitReport& report) {
  report.simplify_passes = chosen.passes;
  report.clustered = chosen.clustered;
  report.topology_short = chosen.short_of_budget;
  report.simplified_triangles = chosen.triangles.size();
  report.closed_openings = object.closed;
  report.welded = object.welded;
  report.dropped = object.dropped;
  report.repeated = object.repeated;
  report.facing_away = object.facing_away;
  report.flipped = object.flipped;
  report.turned_polygons = object.turned;
  report.inward_left = object.inward_left;
  report.merged_triangles = object.merged;
  report.split = object.split;
  report.largest_polygon = object.largest;
}

// Steps 3 to 6.
void FitJoined(Source& source, const FitOptions& options, const FitProgress& progress,
               FitResult& result) {
  FitReport& report = result.report;
  const Limits limits{static_cast<std::size_t>(options.max_vertices),
                      static_cast<std::size_t>(options.max_polygons)};
  fit::LeaveOutUnseen(source, limits, report, progress);
  report.radius_given = options.radius > 0;
  double radius = report.radius_given ? std::min(options.radius, fit::kMaxRadius) : kWorkRadius;
  Candidate chosen;
  Attempt object;
  SourceError source_error(source.triangles);
  if (!SimplifyAndSize(source, source_error, limits, report.radius_given, progress, chosen, object,
                       radius, result.error))
    return;
  Describe(chosen, object, report);
  report.radius = radius;
  report.scale = radius / source.farthest;

  // Step 6.
  if (progress) progress("measuring", 0.95);
  const ShapeError error = source_error.Of(source.At(radius), radius, object.mesh);
  report.shape_error = error.mean;
  report.shape_error_most = error.most;
  result.mesh = std::move(object.mesh);
  result.ok = true;
  if (progress) progress("done", 1);
}

}  // namespace

FitResult FitMesh(const TriangleSoup& soup, const FitOptions& options,
                  const FitProgress& progress) {
  FitResult result;
  Source source;
  if (fit::JoinAndCentre(soup, source, result)) FitJoined(source, options, progress, result);
  return result;
}

FitResult FitMesh(TriangleSoup&& soup, const FitOptions& options, const FitProgress& progress) {
  FitResult result;
  Source source;
  const bool joined = fit::JoinAndCentre(soup, source, result);
  soup = {};
  if (joined) FitJoined(source, options, progress, result);
  return result;
}

}  // namespace v10
