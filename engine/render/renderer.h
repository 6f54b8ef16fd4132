#pragma once
// Renderers: components that draw something with a list of materials.
//
// sharedMaterials are the materials as assigned (often shared with other
// renderers and with the bundle they came from). The first read of
// materials()/material() gives this renderer its own copies (named
// "<name> (Instance)") in place of the shared ones, and every later read
// returns those copies, so changing them changes only this renderer.
//
// isVisible() is the result of the last drawing pass (RenderModel): true
// when some enabled camera saw the renderer. Main thread only.

#include <memory>
#include <vector>

#include "engine/math/vector.h"
#include "engine/render/bounds.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene/component.h"

namespace tessera::engine {

class Renderer : public Component {
 public:
  const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return sharedMaterials_; }
  void set_sharedMaterials(std::vector<std::shared_ptr<Material>> materials);
  std::shared_ptr<Material> sharedMaterial() const;
  void set_sharedMaterial(std::shared_ptr<Material> material);

  // This renderer's own copies (see the file comment).
  const std::vector<std::shared_ptr<Material>>& materials();
  // Assigns the list as this renderer's own materials (no copying).
  void set_materials(std::vector<std::shared_ptr<Material>> materials);
  std::shared_ptr<Material> material();
  void set_material(std::shared_ptr<Material> material);

  // Baked lighting: index into LightmapSettings' lightmaps (-1: none) and
  // the lightmap scale (x, y) and offset (z, w).
  int lightmapIndex() const { return lightmapIndex_; }
  void set_lightmapIndex(int index) { lightmapIndex_ = index; }
  Vector4 lightmapScaleOffset() const { return lightmapScaleOffset_; }
  void set_lightmapScaleOffset(Vector4 v) { lightmapScaleOffset_ = v; }

  int sortingOrder() const { return sortingOrder_; }
  void set_sortingOrder(int order) { sortingOrder_ = order; }

  // World-space box of what is drawn.
  virtual Bounds bounds() const;
  bool isVisible() const { return visible_; }

 private:
  friend class RenderModel;
  std::vector<std::shared_ptr<Material>> sharedMaterials_;
  bool instanced_ = false;  // sharedMaterials_ are this renderer's own copies
  int lightmapIndex_ = -1;
  Vector4 lightmapScaleOffset_{1, 1, 0, 0};
  int sortingOrder_ = 0;
  bool visible_ = false;
};

// Holds the mesh a MeshRenderer on the same object draws.
class MeshFilter : public Component {
 public:
  const std::shared_ptr<Mesh>& sharedMesh() const { return sharedMesh_; }
  void set_sharedMesh(std::shared_ptr<Mesh> mesh) { sharedMesh_ = std::move(mesh); ownMesh_ = false; }
  // This filter's own copy of the mesh (made on first read; an empty mesh
  // when none was set).
  const std::shared_ptr<Mesh>& mesh();
  void set_mesh(std::shared_ptr<Mesh> mesh) { sharedMesh_ = std::move(mesh); ownMesh_ = true; }

 private:
  std::shared_ptr<Mesh> sharedMesh_;
  bool ownMesh_ = false;
};

// Draws the MeshFilter's mesh on its object.
class MeshRenderer : public Renderer {
 public:
  Bounds bounds() const override;
};

// Draws a skinned mesh (the pose is the runtime's business; the model keeps the mesh).
class SkinnedMeshRenderer : public Renderer {
 public:
  const std::shared_ptr<Mesh>& sharedMesh() const { return sharedMesh_; }
  void set_sharedMesh(std::shared_ptr<Mesh> mesh) { sharedMesh_ = std::move(mesh); }
  Bounds bounds() const override;

 private:
  std::shared_ptr<Mesh> sharedMesh_;
};

// A polyline through points with a width and colour ramp.
class LineRenderer : public Renderer {
 public:
  const std::vector<Vector3>& positions() const { return positions_; }
  void SetPositions(std::vector<Vector3> points) { positions_ = std::move(points); }
  int positionCount() const { return int(positions_.size()); }
  void set_positionCount(int n) { positions_.resize(n < 0 ? 0 : size_t(n)); }
  void SetPosition(int index, Vector3 p);
  bool useWorldSpace = true;
  float startWidth = 1, endWidth = 1;
  Color startColor = Color::white(), endColor = Color::white();
  Bounds bounds() const override;

 private:
  std::vector<Vector3> positions_;
};

// A trail left behind a moving object for `time` seconds.
class TrailRenderer : public Renderer {
 public:
  float time = 5;
  float startWidth = 1, endWidth = 0;
  Color startColor = Color::white(), endColor = Color::white();
  void Clear() {}
};

}  // namespace tessera::engine
