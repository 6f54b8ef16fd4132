/*
 * Holds vertex data and one index list per sub-mesh, and keeps each list a whole number of
 * triangles within the vertex range. Index setters check first and leave the mesh untouched when
 * they refuse. Changes to vertex or index data raise the revision. New vertices don't update the
 * bounds, so call RecalculateBounds after them.
 */
#include "engine/render/mesh.h"

#include <algorithm>

namespace tessera::engine {

std::shared_ptr<Mesh> Mesh::CopyOf(const Mesh& source) {
  auto copy = std::make_shared<Mesh>();
  copy->set_name(source.name());
  copy->vertices_ = source.vertices_;
  copy->uv_ = source.uv_;
  copy->uv2_ = source.uv2_;
  copy->colors_ = source.colors_;
  copy->normals_ = source.normals_;
  copy->subMeshes_ = source.subMeshes_;
  copy->bounds_ = source.bounds_;
  return copy;
}

void Mesh::set_vertices(std::vector<Vector3> v) {
  vertices_ = std::move(v);
  for (auto& sub : subMeshes_) {
    // One bad index empties the whole list, but the sub-mesh stays, so later ones keep their
    // numbers.
    if (!IndicesFit(sub)) sub.clear();
  }
  ++revision_;
}

void Mesh::set_uv(std::vector<Vector2> uv) { uv_ = std::move(uv); ++revision_; }
void Mesh::set_uv2(std::vector<Vector2> uv) { uv2_ = std::move(uv); ++revision_; }
void Mesh::set_colors(std::vector<Color> c) { colors_ = std::move(c); ++revision_; }
void Mesh::set_normals(std::vector<Vector3> n) { normals_ = std::move(n); ++revision_; }

bool Mesh::IndicesFit(std::span<const int> indices) const {
  // An empty list passes. With 4 vertices, indices run from 0 to 3.
  if (indices.size() % 3 != 0) return false;
  const int n = vertexCount();
  return std::all_of(indices.begin(), indices.end(), [n](int i) { return i >= 0 && i < n; });
}

std::vector<int> Mesh::triangles() const {
  std::vector<int> all;
  for (const auto& sub : subMeshes_) all.insert(all.end(), sub.begin(), sub.end());
  return all;
}

bool Mesh::set_triangles(std::vector<int> indices) {
  if (!IndicesFit(indices)) return false;
  subMeshes_.assign(1, std::move(indices));
  ++revision_;
  return true;
}

void Mesh::set_subMeshCount(int count) {
  // A count of 0 gives 1. Shrinking drops lists from the end.
  subMeshes_.resize(size_t(std::max(count, 1)));
  ++revision_;
}

bool Mesh::SetTriangles(std::vector<int> indices, int subMesh) {
  if (subMesh < 0 || subMesh >= subMeshCount() || !IndicesFit(indices)) return false;
  subMeshes_[size_t(subMesh)] = std::move(indices);
  ++revision_;
  return true;
}

const std::vector<int>& Mesh::GetTriangles(int subMesh) const {
  // Static, so the returned reference stays valid after the call.
  static const std::vector<int> none;
  return subMesh >= 0 && subMesh < subMeshCount() ? subMeshes_[size_t(subMesh)] : none;
}

void Mesh::RecalculateBounds() {
  if (vertices_.empty()) {
    bounds_ = {};
    return;
  }
  // Starts at a real vertex, since starting at the origin would stretch the box to include it.
  Bounds b{vertices_.front(), {}};
  for (const auto& v : vertices_) b.Encapsulate(v);
  bounds_ = b;
}

void Mesh::Clear() {
  vertices_.clear();
  uv_.clear();
  uv2_.clear();
  colors_.clear();
  normals_.clear();
  subMeshes_.assign(1, {});
  bounds_ = {};
  ++revision_;
}

}  // namespace tessera::engine
