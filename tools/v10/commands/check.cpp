// v10 check: whether object files load, and whether the demo shows them well.
#include <string>
#include <vector>

#include "commands/commands.h"
#include "mesh/object_report.h"
#include "object/object.h"

namespace v10 {

namespace {

// The figures are written out by hand; the 1023 stands again in a message in Warnings, so the two
// have to change together.
constexpr const char* kCheckHelp =
    "Usage: v10 check FILE...\n"
    "\n"
    "Reads each FILE as the demo does. A file that the demo refuses is an\n"
    "error: its reason is printed and the exit status is 1. An object that\n"
    "loads but does not show well gets warnings, which leave the status 0:\n"
    "  - vertices farther than 1023 units from the centre (the projection\n"
    "    fails there);\n"
    "  - vertices that leave the 320 x 240 page at some frame of the spin\n"
    "    (the whole 360-frame cycle is run with the demo's own transform);\n"
    "  - polygons that face inward: whose back, not front, is what views from\n"
    "    all round see of them; for a polygon that no view shows, by the sign\n"
    "    of its piece's volume;\n"
    "  - polygons that are never drawn: fewer than three corners, or first\n"
    "    three corners on one line;\n"
    "  - repeated or unused vertices.\n";

// Adding half of `whole` rounds to the nearest percent: 2 of 3 gives (200 + 1) / 3 = 67%, where
// plain division would give 66%. A `whole` of zero gives 0% instead of a division by zero.
std::string Percent(std::size_t part, std::size_t whole) {
  return std::to_string(whole == 0 ? 0 : (part * 100 + whole / 2) / whole) + "%";
}

// Returns the number of warnings; prints each.
int Warnings(const std::string& path, const V10Mesh& mesh) {
  int count = 0;
  // Fail is used here for its output line alone: its return value is dropped, and the count is
  // what reaches the caller.
  auto warn = [&](const std::string& message) {
    Fail(kExitOk, path, "warning: " + message);
    ++count;
  };
  const ObjectFacts facts = StudyObject(mesh);
  const std::string of = " of " + std::to_string(facts.vertices) + " vertices ";
  const std::string of_p = " of " + std::to_string(facts.polygons) + " polygons ";
  if (facts.polygons == 0) warn("no polygons: nothing is drawn");
  if (facts.beyond_sound > 0)
    warn(std::to_string(facts.beyond_sound) + of + "lie farther than 1023 units from the centre, " +
         "where the projection fails");
  // This call is given no mesh: RunCheck has loaded the same file into the global Object just
  // before, and `mesh` was made from it. Calling Warnings with a mesh from elsewhere would mix the
  // facts of two objects.
  const PageExit exit = FollowSpinOnPage();
  if (exit.leaves)
    warn("leaves the page: vertex " + std::to_string(exit.vertex) + " is at column " +
         std::to_string(exit.column) + ", line " + std::to_string(exit.line) + " on frame " +
         std::to_string(exit.frame) + " (v10 import sizes objects to fit)");
  // The one warning with a share, because a few inward polygons and a wholly inside-out object
  // call for different repairs. A count above zero means that there are polygons to divide by.
  if (facts.inward > 0)
    warn(std::to_string(facts.inward) + of_p + "(" + Percent(facts.inward, facts.polygons) +
         ") seem to face inward: their corners should run counter-clockwise seen from outside");
  if (facts.too_few_corners > 0)
    warn(std::to_string(facts.too_few_corners) + of_p + "have fewer than 3 corners: never drawn");
  if (facts.flat_lead > 0)
    warn(std::to_string(facts.flat_lead) + of_p +
         "have their first three corners on one line: never drawn");
  if (facts.duplicates > 0)
    warn(std::to_string(facts.duplicates) + of + "repeat the position of an earlier one");
  if (facts.unused > 0) warn(std::to_string(facts.unused) + of + "belong to no polygon");
  return count;
}

}  // namespace

// Takes the files one after another and prints a verdict line for each that loads, after its
// warnings.
int RunCheck(Args args) {
  ParsedArgs a;
  int status = kExitOk;
  if (!ParseArgs("check", args, {}, a, status)) return status;
  if (a.help) {
    PrintHelp(kCheckHelp);
    return kExitOk;
  }
  const std::vector<std::string>& paths = a.operands;
  if (paths.empty()) return UsageError("check", "no file given");
  for (const std::string& path : paths) {
    if (!LoadV10File(path, Object)) {
      // One bad file doesn't stop the rest, and nothing later sets the status back, so a single
      // refusal among many files still gives exit status 1.
      status = kExitBadInput;
      continue;
    }
    const V10Mesh mesh = MeshFromObject(Object);
    const int warnings = Warnings(path, mesh);
    // The warning count shapes only this text; `status` stays as it was.
    const std::string verdict = warnings == 0 ? "ok" : Counted(warnings, "warning", "warnings");
    std::printf("%s: %s (%s, %s)\n", path.c_str(), verdict.c_str(),
                Counted(mesh.vertices.size(), "vertex", "vertices").c_str(),
                Counted(mesh.polygons.size(), "polygon", "polygons").c_str());
    // Done for each file, since verdicts go to standard output and warnings to standard error, and
    // the two are buffered apart.
    FlushStandardOutput();
  }
  return status;
}

}  // namespace v10
