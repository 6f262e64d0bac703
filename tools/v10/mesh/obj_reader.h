#pragma once
// The geometry of a Wavefront OBJ file, read as it streams by: vertex
// positions and faces, each face cut into triangles. The library's own
// reader keeps every face as objects of its own, several hundred bytes a
// triangle; this one keeps 16 bytes a corner while reading, so that a mesh
// of millions of triangles fits in a small part of the memory ceiling.
// Everything but `v` and `f` (normals, texture coordinates, groups,
// materials, lines, points) is passed over.
#include <cstdint>
#include <functional>
#include <string>

#include "mesh/mesh_fit.h"

namespace v10 {

// Files of at least this many bytes (some 25,000 triangles) are read by
// ReadObjGeometry; smaller ones by the library, which knows every corner
// of the format and takes no longer there.
inline constexpr std::uint64_t kLargeObjBytes = std::uint64_t{1} << 20;

// False, with the reason, for a face corner that names no vertex or a
// statement that cannot be read as numbers.
bool ReadObjGeometry(const std::string& path, TriangleSoup& soup, std::string& error,
                     const std::function<void(double)>& progress = {});

}  // namespace v10
