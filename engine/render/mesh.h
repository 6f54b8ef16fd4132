#pragma once
// A mesh: vertex positions with optional per-vertex texture coordinates,
// colours and normals, and triangle lists (one per sub-mesh) indexing the
// vertices. Positions are in the owning object's local space. Setters that
// would leave indices out of range refuse the change and return false.
// Main thread only.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/math/vector.h"
#include "engine/render/asset.h"
#include "engine/render/bounds.h"

namespace tessera::engine {

class Mesh : public Asset {
 public:
  Mesh() = default;
  static std::shared_ptr<Mesh> CopyOf(const Mesh& source);

  const std::vector<Vector3>& vertices() const { return vertices_; }
  // New positions; triangles that no longer fit are cleared.
  void set_vertices(std::vector<Vector3> v);
  const std::vector<Vector2>& uv() const { return uv_; }
  void set_uv(std::vector<Vector2> uv);
  const std::vector<Vector2>& uv2() const { return uv2_; }
  void set_uv2(std::vector<Vector2> uv);
  const std::vector<Color>& colors() const { return colors_; }
  void set_colors(std::vector<Color> c);
  const std::vector<Vector3>& normals() const { return normals_; }
  void set_normals(std::vector<Vector3> n);

  // All sub-meshes' triangles in order; setting gives one sub-mesh.
  std::vector<int> triangles() const;
  bool set_triangles(std::vector<int> indices);
  int subMeshCount() const { return int(subMeshes_.size()); }
  void set_subMeshCount(int count);
  bool SetTriangles(std::vector<int> indices, int subMesh);
  const std::vector<int>& GetTriangles(int subMesh) const;

  int vertexCount() const { return int(vertices_.size()); }
  const Bounds& bounds() const { return bounds_; }
  void set_bounds(const Bounds& b) { bounds_ = b; }
  void RecalculateBounds();
  // Removes all data; keeps the sub-mesh count at 1.
  void Clear();
  // Counts changes; drawers re-upload when it changes.
  uint64_t revision() const { return revision_; }

 private:
  bool IndicesFit(std::span<const int> indices) const;

  std::vector<Vector3> vertices_;
  std::vector<Vector2> uv_, uv2_;
  std::vector<Color> colors_;
  std::vector<Vector3> normals_;
  std::vector<std::vector<int>> subMeshes_{1};
  Bounds bounds_;
  uint64_t revision_ = 0;
};

}  // namespace tessera::engine
