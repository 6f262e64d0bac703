#pragma once
// How far a simplified surface lies from the one it was made from: points
// spread evenly by area over each surface, and each point's distance to the
// nearest point of the other surface, both ways.
#include <span>

#include "polygonize.h"
#include "vec3.h"

namespace v10 {

struct ShapeError {
  double mean = 0;  // the mean of the two one-way mean distances
  double most = 0;  // the largest distance either way
};

// Distances in the units of the points. `samples` points are taken on each
// surface; the spread is fixed, so the same surfaces give the same figures.
ShapeError MeasureShapeError(std::span<const Vec3> a_points, std::span<const Triangle> a,
                             std::span<const Vec3> b_points, std::span<const Triangle> b,
                             std::size_t samples = 8000);

}  // namespace v10
