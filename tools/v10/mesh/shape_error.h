#pragma once
// How far a simplified surface lies from the one it was made from: points
// spread evenly by area over each surface, and each point's distance to the
// nearest point of the other surface, both ways.
#include <memory>
#include <span>
#include <vector>

#include "mesh/polygonize.h"
#include "mesh/vec3.h"

namespace v10 {

struct ShapeError {
  double mean = 0;  // the mean of the two one-way mean distances
  double most = 0;  // the largest distance either way
};

class TriangleGrid;

// One surface made ready to be measured against more than once: its
// triangles filed on a grid and its sample points spread. It keeps views
// of the points and triangles, which must outlive it.
class PreparedSurface {
 public:
  PreparedSurface(std::span<const Vec3> points, std::span<const Triangle> triangles,
                  std::size_t samples = 8000);
  ~PreparedSurface();
  PreparedSurface(const PreparedSurface&) = delete;
  PreparedSurface& operator=(const PreparedSurface&) = delete;

  bool empty() const { return grid_ == nullptr; }
  const TriangleGrid& grid() const { return *grid_; }
  const std::vector<Vec3>& samples() const { return samples_; }
  std::size_t sample_count() const { return sample_count_; }

 private:
  std::unique_ptr<TriangleGrid> grid_;
  std::vector<Vec3> samples_;
  std::size_t sample_count_;
};

// The same measure with surface a made ready beforehand, and as many
// samples on b as on a.
ShapeError MeasureShapeError(const PreparedSurface& a, std::span<const Vec3> b_points,
                             std::span<const Triangle> b);

// Distances in the units of the points. `samples` points are taken on each
// surface; the spread is fixed, so the same surfaces give the same figures.
ShapeError MeasureShapeError(std::span<const Vec3> a_points, std::span<const Triangle> a,
                             std::span<const Vec3> b_points, std::span<const Triangle> b,
                             std::size_t samples = 8000);

}  // namespace v10
