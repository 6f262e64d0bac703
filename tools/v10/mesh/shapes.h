#pragma once
// The sample objects of `v10 make`: every polygon counter-clockwise as seen
// from outside, every vertex within 300 units so that the object stays on
// the page.
#include <optional>
#include <span>
#include <string_view>

#include "mesh/v10_mesh.h"

namespace v10 {

std::span<const std::string_view> ShapeNames();
std::optional<V10Mesh> MakeShape(std::string_view name);

}  // namespace v10
