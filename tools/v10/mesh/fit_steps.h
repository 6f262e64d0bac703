#pragma once
// What passes between the steps of the fit (numbered in mesh_fit.h), for
// the fit's own files.
#include <array>
#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "mesh/mesh_fit.h"
#include "mesh/shape_error.h"

namespace v10::fit {

// The share of the box by which a clustering grid is widened per step.
inline constexpr float kWidenStep = 0.08f;
// Rounding keeps every vertex within 1023 units.
inline constexpr double kMaxRadius = 1000;

using Point = std::array<std::int32_t, 3>;

// Steps 1 and 2: the source with one vertex per position, centred on its
// bounding box.
struct Source {
  std::vector<Vec3> centred;
  std::vector<Triangle> triangles;
  double farthest = 0;
  std::vector<Vec3> At(double radius) const;
};

// The centred positions with the farthest at `radius`, in one product each,
// so that a radius given as the source's own size gives back its numbers.
std::vector<Vec3> Scaled(std::span<const Vec3> centred, double farthest, double radius);

// Steps 1 and 2; false with result.error set when nothing can be made.
bool JoinAndCentre(const TriangleSoup& soup, Source& source, FitResult& result);

// Step 5's result: one attempt at the object from a given set of triangles.
struct Attempt {
  V10Mesh mesh;
  std::vector<std::uint32_t> source_of;  // a source vertex behind each object vertex
  std::size_t welded = 0, dropped = 0, flipped = 0, merged = 0, split = 0, largest = 0;
  std::size_t repeated = 0;     // triangles on the corners of another
  std::size_t facing_away = 0;  // polygons left out for facing away both ways
  std::size_t turned = 0;       // polygons turned after joining
  std::size_t inward_left = 0;
  std::size_t closed = 0;  // openings closed
};

struct Limits {
  std::size_t vertices, polygons;
  bool Fit(const Attempt& a) const {
    return !a.mesh.polygons.empty() && a.mesh.vertices.size() <= vertices &&
           a.mesh.polygons.size() <= polygons;
  }
};

// Step 5: the object from triangles on the source's points at a size;
// `close`: with the openings of the surface closed.
// `final`: the object to be written, whose polygons are then also put
// through check's facing test (which only ever removes polygons, so the
// counts of a search attempt without it still hold).
Attempt BuildObject(std::span<const Vec3> scaled, std::span<const Triangle> input, bool close,
                    bool final = false);

// Step 6: the shape error at a size. The source is made ready for
// measuring once for each size asked in a row, since the budget searches
// and the last measure often ask at the same size.
class SourceError {
 public:
  explicit SourceError(std::span<const Triangle> triangles) : triangles_(triangles) {}
  ~SourceError();
  SourceError(const SourceError&) = delete;
  SourceError& operator=(const SourceError&) = delete;

  // Starts making the source ready at `radius` on a thread of its own,
  // for a search that is sure to measure at that size.
  void PrepareAhead(std::span<const Vec3> scaled, double radius);

  // `scaled`: the source's points at `radius`.
  ShapeError Of(std::span<const Vec3> scaled, double radius, const V10Mesh& mesh);

 private:
  void Finish();  // waits for a preparation ahead, passing on what it threw

  std::span<const Triangle> triangles_;
  std::vector<Vec3> points_;
  double radius_ = 0;
  std::optional<PreparedSurface> surface_;
  std::future<void> ahead_;
  // The last object measured, as the fans measured, and its figures.
  struct Measured {
    double radius;
    std::vector<Vec3> points;
    std::vector<Triangle> fans;
    ShapeError error;
  };
  std::optional<Measured> last_;
};

// Step 3: the simplifiers, on positions as floats. The budget searches ask
// for the same targets again in each sizing round, so every result is kept.
class Simplifier {
 public:
  Simplifier(std::span<const Vec3> positions, std::span<const Triangle> triangles);

  // Simplify the source itself.
  void UseSource() { base_ = &source_; }
  // Simplify the source simplified once, keeping the topology, to about
  // `target` triangles.
  void UseReduced(std::size_t target);
  // Whether the source is already simplified once to `target`.
  bool Reduced(std::size_t target) const { return reduced_target_ == target; }
  std::size_t base_triangles() const { return base_->indices.size() / 3; }

  // At most about `target` triangles: keeping the topology (which may stop
  // short of the target), or by clustering vertices on a grid. The
  // clustering's grid comes in whole steps; `widen` widens the box it
  // divides by that many shares of kWidenStep, for the grids between.
  std::vector<Triangle> Reduce(bool cluster, std::size_t target, int widen = 0) const;

 private:
  struct Base {
    std::vector<unsigned int> indices;
    mutable std::map<std::tuple<bool, std::size_t, int>, std::vector<Triangle>> kept;  // results
    // For keeping the topology, the same triangles on only the positions
    // that can change its result, numbered in their order among all
    // (`original`): the simplifier's work on every position is then
    // spent on those alone. Empty: on all the positions.
    std::vector<unsigned int> compact_indices, original;
    std::vector<float> compact_floats;
  };
  // Sets `base`'s compact form.
  void Compact(Base& base) const;

  std::vector<float> floats_;
  std::size_t count_;
  std::array<float, 3> low_{};  // the corner of the box round the positions
  float extent_ = 0;            // its longest side
  Base source_, reduced_;
  const Base* base_ = &source_;
  std::size_t reduced_target_ = 0;  // 0: not reduced yet
};

// Step 3's choice: the simplified triangles and the object they make.
struct Candidate {
  bool fits = false;
  bool clustered = false;
  bool closed = false;           // the openings clustering left are closed
  bool short_of_budget = false;  // keeping the topology stopped before reaching the limits
  bool nothing_left = false;     // an attempt kept no polygon with an area
  std::vector<Triangle> triangles;
  Attempt attempt;
  int passes = 0;
  ShapeError error;
};

// Step 3's start: a mesh that must be simplified hard is simplified, and
// measured, as the surface that can be seen: parts inside others take no
// budget.
void LeaveOutUnseen(Source& source, const Limits& limits, FitReport& report,
                    const FitProgress& step);

// Step 3 at a size: keeping the topology first; clustering where that
// cannot reach the budget or bends the shape beyond the warning level.
Candidate Simplify(Simplifier& simplifier, SourceError& source_error,
                   std::span<const Triangle> triangles, std::span<const Vec3> scaled, double radius,
                   const Limits& limits, const FitProgress& step);

// Step 4: the object from the chosen triangles at the largest whole radius
// that keeps it on the page and within the limits. False when none of the
// sizes tried does; `radius` is then the size to simplify at again.
bool SizeToPage(const Source& source, const Candidate& chosen, const Limits& limits,
                Attempt& object, double& radius);

}  // namespace v10::fit
