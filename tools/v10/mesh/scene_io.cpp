#include "mesh/scene_io.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "mesh/obj_reader.h"
#include "mesh/polygonize.h"
#include "plumbing/cli.h"
#include "plumbing/file_io.h"

namespace v10 {

namespace {

class ReadProgress : public Assimp::ProgressHandler {
 public:
  explicit ReadProgress(const std::function<void(double)>& report) : report_(report) {}
  bool Update(float fraction) override {
    if (report_ && fraction >= 0) report_(std::min(1.0, static_cast<double>(fraction)));
    return true;  // never cancel
  }

 private:
  const std::function<void(double)>& report_;
};

// The library opens more files than the one named (materials, buffers,
// textures): each must be a regular file, or opening a FIFO would wait
// for a writer for ever.
class RegularFilesOnly : public Assimp::DefaultIOSystem {
 public:
  bool Exists(const char* file) const override {
    return IsRegular(file) && DefaultIOSystem::Exists(file);
  }
  Assimp::IOStream* Open(const char* file, const char* mode) override {
    if (std::string_view(mode).find_first_of("wa+") == std::string_view::npos && !IsRegular(file))
      return nullptr;
    return DefaultIOSystem::Open(file, mode);
  }

 private:
  static bool IsRegular(const char* file) {
    std::string error;
    return file != nullptr && CheckInputFile(file, error);
  }
};

// Every mesh that a node names, with the product of the transforms from the
// root down to that node. A mesh named by several nodes appears once for
// each. The walk keeps its own stack, so a deep graph cannot exhaust the
// call stack, and it stops at a depth that no real scene reaches.
constexpr std::size_t kMaxNodeDepth = 10'000;

void AddMesh(const aiMesh& mesh, const aiMatrix4x4& transform, TriangleSoup& soup) {
  const auto base = static_cast<std::uint32_t>(soup.positions.size());
  for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
    const aiVector3D p = transform * mesh.mVertices[v];
    soup.positions.push_back({p.x, p.y, p.z});
  }
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    const aiFace& face = mesh.mFaces[f];
    if (face.mNumIndices != 3 || face.mIndices == nullptr) continue;
    bool valid = true;
    for (unsigned k = 0; k < 3; ++k) valid = valid && face.mIndices[k] < mesh.mNumVertices;
    if (valid)
      soup.triangles.push_back(
          {base + face.mIndices[0], base + face.mIndices[1], base + face.mIndices[2]});
  }
}

void WalkNodes(const aiScene& scene, TriangleSoup& soup) {
  struct Visit {
    const aiNode* node;
    aiMatrix4x4 parent;
    std::size_t depth;
  };
  std::vector<Visit> stack;
  if (scene.mRootNode != nullptr) stack.push_back({scene.mRootNode, aiMatrix4x4(), 0});
  while (!stack.empty()) {
    const Visit visit = stack.back();
    stack.pop_back();
    const aiNode& node = *visit.node;
    const aiMatrix4x4 transform = visit.parent * node.mTransformation;
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
      const unsigned m = node.mMeshes[i];
      if (m < scene.mNumMeshes && scene.mMeshes[m] != nullptr &&
          scene.mMeshes[m]->mVertices != nullptr)
        AddMesh(*scene.mMeshes[m], transform, soup);
    }
    if (visit.depth >= kMaxNodeDepth || node.mChildren == nullptr) continue;
    for (unsigned c = node.mNumChildren; c-- > 0;)
      if (node.mChildren[c] != nullptr)
        stack.push_back({node.mChildren[c], transform, visit.depth + 1});
  }
}

// Faces of more corners than this are cut into triangles here: the
// library's own cutting takes time that grows with the square of the
// corners (minutes for 100,000).
constexpr unsigned kLargeFace = 1024;

// Cuts each face of more than kLargeFace corners into triangles, in its
// place among the faces; the library cuts the others.
void TriangulateLargeFaces(aiMesh& mesh) {
  if (mesh.mFaces == nullptr || mesh.mVertices == nullptr) return;
  bool any = false;
  for (unsigned f = 0; f < mesh.mNumFaces && !any; ++f)
    any = mesh.mFaces[f].mNumIndices > kLargeFace && mesh.mFaces[f].mIndices != nullptr;
  if (!any) return;
  std::vector<Vec3> points(mesh.mNumVertices);
  for (unsigned v = 0; v < mesh.mNumVertices; ++v)
    points[v] = {mesh.mVertices[v].x, mesh.mVertices[v].y, mesh.mVertices[v].z};
  std::vector<std::vector<Triangle>> cut(mesh.mNumFaces);
  std::size_t count = 0;
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    const aiFace& face = mesh.mFaces[f];
    const std::span<const std::uint32_t> corners(face.mIndices, face.mNumIndices);
    const bool large = face.mNumIndices > kLargeFace && face.mIndices != nullptr &&
                       std::all_of(corners.begin(), corners.end(),
                                   [&](std::uint32_t c) { return c < mesh.mNumVertices; });
    if (large) cut[f] = TriangulatePolygon(points, corners);
    count += large ? cut[f].size() : 1;
  }
  if (count > std::numeric_limits<unsigned>::max()) return;
  auto* faces = new aiFace[count];
  std::size_t at = 0;
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    aiFace& face = mesh.mFaces[f];
    if (face.mNumIndices <= kLargeFace || cut[f].empty()) {
      // aiFace's assignment copies the corners; a swap hands them over.
      std::swap(faces[at].mNumIndices, face.mNumIndices);
      std::swap(faces[at].mIndices, face.mIndices);
      ++at;
      continue;
    }
    for (const Triangle& t : cut[f]) {
      faces[at].mNumIndices = 3;
      faces[at].mIndices = new unsigned[3]{t[0], t[1], t[2]};
      ++at;
    }
  }
  delete[] mesh.mFaces;
  mesh.mFaces = faces;
  mesh.mNumFaces = static_cast<unsigned>(count);
  // The library's cutting counts on these being true.
  unsigned types = 0;
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    const unsigned n = mesh.mFaces[f].mNumIndices;
    types |= n == 1   ? aiPrimitiveType_POINT
             : n == 2 ? aiPrimitiveType_LINE
             : n == 3 ? aiPrimitiveType_TRIANGLE
                      : aiPrimitiveType_POLYGON;
  }
  mesh.mPrimitiveTypes = types;
}

bool IsLargeObj(const std::string& path) {
  std::string ending = path.substr(path.size() - std::min<std::size_t>(path.size(), 4));
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct stat info {};
  return ending == ".obj" && stat(path.c_str(), &info) == 0 &&
         static_cast<std::uint64_t>(info.st_size) >= kLargeObjBytes;
}

}  // namespace

bool LoadMeshFile(const std::string& path, TriangleSoup& soup, std::string& error,
                  const std::function<void(double)>& progress) {
  if (IsLargeObj(path)) return ReadObjGeometry(path, soup, error, progress);
  Assimp::Importer importer;
  importer.SetIOHandler(new RegularFilesOnly());            // the importer owns it
  importer.SetProgressHandler(new ReadProgress(progress));  // and this
  // Points and lines have no surface: leave them out.
  importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE,
                              aiPrimitiveType_POINT | aiPrimitiveType_LINE);
  // Triangles are what the simplifier works on; the fit merges flat ones
  // back into polygons. The node transforms are applied by walking the
  // node graph here.
  const aiScene* scene = importer.ReadFile(path, 0);
  if (scene != nullptr) {
    // The scene is the importer's, made by it for this call, not constant.
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
      if (scene->mMeshes != nullptr && scene->mMeshes[m] != nullptr)
        TriangulateLargeFaces(*scene->mMeshes[m]);
    scene = importer.ApplyPostProcessing(aiProcess_JoinIdenticalVertices | aiProcess_Triangulate |
                                         aiProcess_SortByPType);
  }
  if (scene == nullptr) {
    error = importer.GetErrorString();
    if (error.empty()) error = "assimp cannot read it";
    return false;
  }
  soup = {};
  WalkNodes(*scene, soup);
  // A scene whose nodes name none of its meshes still has them.
  if (soup.triangles.empty())
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
      if (scene->mMeshes[m] != nullptr && scene->mMeshes[m]->mVertices != nullptr)
        AddMesh(*scene->mMeshes[m], aiMatrix4x4(), soup);
  return true;
}

bool ExportFormatFor(std::string_view path, ExportFormat& format) {
  if (EndsWith(path, ".obj")) {
    format = ExportFormat::kObj;
  } else if (EndsWith(path, ".ply")) {
    format = ExportFormat::kPly;
  } else if (EndsWith(path, ".stl")) {
    format = ExportFormat::kStl;
  } else {
    return false;
  }
  return true;
}

bool ExportObject(const V10Mesh& object, ExportFormat format, const ByteSink& sink,
                  std::string& error) {
  std::vector<std::vector<unsigned>> faces;
  for (const V10Polygon& p : object.polygons) {
    if (p.corners.size() < 3) continue;
    if (format == ExportFormat::kStl) {
      for (std::size_t k = 1; k + 1 < p.corners.size(); ++k)
        faces.push_back({static_cast<unsigned>(p.corners[0]), static_cast<unsigned>(p.corners[k]),
                         static_cast<unsigned>(p.corners[k + 1])});
    } else {
      faces.emplace_back(p.corners.begin(), p.corners.end());
    }
  }

  // The scene owns and frees everything hung on it.
  auto scene = std::make_unique<aiScene>();
  scene->mRootNode = new aiNode("object");
  scene->mRootNode->mNumMeshes = 1;
  scene->mRootNode->mMeshes = new unsigned[1]{0};
  scene->mNumMaterials = 1;
  scene->mMaterials = new aiMaterial* [1] { new aiMaterial() };
  scene->mNumMeshes = 1;
  scene->mMeshes = new aiMesh* [1] { new aiMesh() };
  aiMesh* mesh = scene->mMeshes[0];
  mesh->mMaterialIndex = 0;
  mesh->mNumVertices = static_cast<unsigned>(object.vertices.size());
  mesh->mVertices = new aiVector3D[object.vertices.size()];
  // The demo shades each vertex as if its normal ran from the centre
  // through it; without normals of its own the exporter would make up
  // smooth ones that other programs then show.
  mesh->mNormals = new aiVector3D[object.vertices.size()];
  for (std::size_t i = 0; i < object.vertices.size(); ++i) {
    const auto& v = object.vertices[i];
    mesh->mVertices[i] = aiVector3D(v[0], v[1], v[2]);
    const double length = Length(ToVec3(v));
    mesh->mNormals[i] = length > 0 ? aiVector3D(static_cast<ai_real>(v[0] / length),
                                                static_cast<ai_real>(v[1] / length),
                                                static_cast<ai_real>(v[2] / length))
                                   : aiVector3D(0, 0, 0);
  }
  mesh->mNumFaces = static_cast<unsigned>(faces.size());
  mesh->mFaces = new aiFace[faces.size()];
  bool polygons = false;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    aiFace& face = mesh->mFaces[f];
    face.mNumIndices = static_cast<unsigned>(faces[f].size());
    face.mIndices = new unsigned[faces[f].size()];
    std::copy(faces[f].begin(), faces[f].end(), face.mIndices);
    polygons = polygons || faces[f].size() > 3;
  }
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE | (polygons ? aiPrimitiveType_POLYGON : 0);

  const char* id = format == ExportFormat::kObj   ? "objnomtl"
                   : format == ExportFormat::kPly ? "ply"
                                                  : "stlb";
  Assimp::Exporter exporter;
  const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), id);
  if (blob == nullptr) {
    error = exporter.GetErrorString();
    if (error.empty()) error = "assimp cannot write this object";
    return false;
  }
  if (!sink(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(blob->data),
                                          blob->size))) {
    error = ErrnoText(errno);
    return false;
  }
  return true;
}

}  // namespace v10
