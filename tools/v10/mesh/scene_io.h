#pragma once
// Reading meshes of any format that assimp knows, and writing objects in a
// few common ones, through assimp.
#include <functional>
#include <string>
#include <string_view>

#include "mesh/mesh_fit.h"
#include "mesh/v10_mesh.h"
#include "plumbing/byte_sink.h"

namespace v10 {

// Every mesh of the scene, with its node transforms applied, as one set of
// triangles. False, with the reason in `error`, when assimp cannot read it.
// `progress` hears how far the reading has come, 0..1.
bool LoadMeshFile(const std::string& path, TriangleSoup& soup, std::string& error,
                  const std::function<void(double)>& progress = {});

enum class ExportFormat { kObj, kPly, kStl };

// The format for a file name's ending (.obj, .ply, .stl), if it has one.
bool ExportFormatFor(std::string_view path, ExportFormat& format);

// The object as one mesh; STL gets each polygon as a fan of triangles, the
// others keep the polygons. Polygons of fewer than three corners are left
// out. False, with the reason, when assimp fails.
bool ExportObject(const V10Mesh& mesh, ExportFormat format, const ByteSink& sink,
                  std::string& error);

}  // namespace v10
