// Step 6 of the fit: the shape error of the object against the source.
#include "mesh/fit_steps.h"

namespace v10::fit {

namespace {

// The object's polygons as the fans the demo draws, for measuring.
void FanTriangles(const V10Mesh& mesh, std::vector<Vec3>& points, std::vector<Triangle>& fans) {
  points.clear();
  fans.clear();
  for (const auto& v : mesh.vertices) points.push_back(ToVec3(v));
  for (const V10Polygon& p : mesh.polygons)
    for (std::size_t j = 1; j + 1 < p.corners.size(); ++j)
      fans.push_back({static_cast<std::uint32_t>(p.corners[0]),
                      static_cast<std::uint32_t>(p.corners[j]),
                      static_cast<std::uint32_t>(p.corners[j + 1])});
}

}  // namespace

SourceError::~SourceError() {
  if (ahead_.valid()) ahead_.wait();
}

void SourceError::Finish() {
  if (ahead_.valid()) ahead_.get();
}

void SourceError::PrepareAhead(std::span<const Vec3> scaled, double radius) {
  Finish();
  if (surface_ && radius_ == radius) return;
  // The points are copied here: `scaled` may be gone before the thread ends.
  surface_.reset();
  points_.assign(scaled.begin(), scaled.end());
  radius_ = radius;
  ahead_ = std::async(std::launch::async, [this] { surface_.emplace(points_, triangles_); });
}

ShapeError SourceError::Of(std::span<const Vec3> scaled, double radius, const V10Mesh& mesh) {
  Finish();
  if (!surface_ || radius_ != radius) {
    surface_.reset();
    points_.assign(scaled.begin(), scaled.end());
    surface_.emplace(points_, triangles_);
    radius_ = radius;
  }
  std::vector<Vec3> points;
  std::vector<Triangle> fans;
  FanTriangles(mesh, points, fans);
  // The object to be written is often the one the search measured last,
  // at the same size: the same surfaces give the same figures.
  if (last_ && last_->radius == radius && last_->points == points && last_->fans == fans)
    return last_->error;
  const ShapeError error = MeasureShapeError(*surface_, points, fans);
  last_ = Measured{radius, std::move(points), std::move(fans), error};
  return error;
}

}  // namespace v10::fit
