// Step 4 of the fit: size, the largest whole radius at which every vertex
// stays on the page through the whole spin.
#include <cmath>

#include "mesh/fit_steps.h"
#include "mesh/object_report.h"
#include "object/v10_reader.h"

namespace v10::fit {

namespace {

// The largest whole radius at which the object's vertices stay on the
// page, clear of its edges, through the whole spin.
double LargestRadiusOnPage(std::span<const Vec3> centred, double farthest, const Attempt& attempt) {
  auto on_page = [&](double radius) {
    V10Mesh probe;
    std::map<Point, int> seen;
    for (std::uint32_t s : attempt.source_of) {
      const Vec3 p = centred[s] * (radius / farthest);
      const Point q{static_cast<std::int32_t>(std::lround(p.x)),
                    static_cast<std::int32_t>(std::lround(p.y)),
                    static_cast<std::int32_t>(std::lround(p.z))};
      if (seen.emplace(q, 0).second)
        probe.vertices.push_back({static_cast<std::int16_t>(q[0]), static_cast<std::int16_t>(q[1]),
                                  static_cast<std::int16_t>(q[2])});
    }
    if (!ReadV10(EncodeV10(probe), Object).ok) return false;
    return !FollowSpinOnPage(kPageMargin).leaves;
  };
  int fits = 1, leaves = static_cast<int>(kMaxRadius) + 1;
  if (on_page(kMaxRadius)) return kMaxRadius;
  while (leaves - fits > 1) {
    const int middle = (fits + leaves) / 2;
    (on_page(middle) ? fits : leaves) = middle;
  }
  return fits;
}

bool WholeObjectOnPage(const V10Mesh& mesh) {
  return ReadV10(EncodeV10(mesh), Object).ok && !FollowSpinOnPage(kPageMargin).leaves;
}

}  // namespace

bool SizeToPage(const Source& source, const Candidate& chosen, const Limits& limits,
                Attempt& object, double& radius) {
  double size = LargestRadiusOnPage(source.centred, source.farthest, chosen.attempt);
  for (int tries = 0; tries < 8 && size >= 1; ++tries, size -= 1) {
    Attempt sized = BuildObject(source.At(size), chosen.triangles, chosen.closed, true);
    if (!limits.Fit(sized)) break;
    if (WholeObjectOnPage(sized.mesh)) {
      object = std::move(sized);
      radius = size;
      return true;
    }
  }
  radius = size;
  return false;
}

}  // namespace v10::fit
