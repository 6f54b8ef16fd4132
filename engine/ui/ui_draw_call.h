#pragma once
// UIDrawCall: one batch a panel draws — the world-space quads of one or
// more consecutive widgets sharing a picture and material, with the render
// queue and clip rectangle a drawer needs. Drawers take Sorted() at the
// drawing point and draw each mesh with its material (mainTexture set,
// vertex colours, "_ClipRange" = world clip rectangle x0, y0, x1, y1 when
// clipped) after the camera that sees the interface.
//
// The registry of draw calls also answers the atlas-release test of the
// asset layer: every draw call records the name of its picture, and the
// class-wide usedTextureNameSet collects each non-empty name (without a
// leading "V2_", as atlases are asked for) whenever a draw call starts
// drawing with that picture. IsAtlasCanUnload(name,
// firstCheck) lets an atlas go the first time it is found idle, and after
// that only when some draw call used it since its last release and none
// draws it now. Main thread only; the registry resets with the engine.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/vector.h"
#include "engine/ui/ui_geometry.h"

namespace tessera::engine {

class Material;
class Mesh;
class Texture;
class UIPanel;

class UIDrawCall {
 public:
  UIDrawCall(UIPanel* panel, std::shared_ptr<Texture> texture, std::shared_ptr<Material> material);
  ~UIDrawCall();
  UIDrawCall(const UIDrawCall&) = delete;
  UIDrawCall& operator=(const UIDrawCall&) = delete;

  UIPanel* panel() const { return panel_; }
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  const std::shared_ptr<Material>& baseMaterial() const { return baseMaterial_; }
  // The material a drawer uses: the base material's copy (or the interface
  // shader) with this batch's picture, render queue and clip range.
  const std::shared_ptr<Material>& dynamicMaterial() const { return material_; }
  // The picture's name when the batch was set up.
  const std::string& textureName() const { return textureName_; }
  const std::shared_ptr<Mesh>& mesh() const { return mesh_; }
  const UIGeometry& geometry() const { return geometry_; }
  int renderQueue() const;
  int depthStart() const { return depthStart_; }
  int depthEnd() const { return depthEnd_; }
  bool clipped() const { return clipped_; }
  // World rectangle the batch is clipped to (when clipped).
  Rect clipRect() const { return clipRect_; }
  Vector2 clipSoftness() const { return clipSoftness_; }

  // Live draw calls of enabled panels, in creation order.
  static std::vector<UIDrawCall*> activeList();
  // The same in drawing order (render queue, then creation).
  static std::vector<UIDrawCall*> Sorted();
  static const std::set<std::string, std::less<>>& usedTextureNameSet();
  // True when some live draw call's picture name, without a leading "V2_", is `atlasName`.
  static bool IsAtlasActive(std::string_view atlasName);
  static bool IsAtlasCanUnload(std::string_view atlasName, bool firstCheck);

  // Render queues are worked out again on their next read.
  static void InvalidateRenderQueues();
  static void AssignRenderQueues();

 private:
  friend class UIPanel;
  bool Matches(const std::shared_ptr<Texture>& texture, const std::shared_ptr<Material>& material) const {
    return texture == texture_ && material == baseMaterial_;
  }
  void Reset(std::shared_ptr<Texture> texture, std::shared_ptr<Material> material);
  // Copies the filled geometry into the mesh and the clip into the material.
  void Commit();

  UIPanel* panel_;
  std::shared_ptr<Texture> texture_;
  std::shared_ptr<Material> baseMaterial_;
  std::shared_ptr<Material> material_;
  std::shared_ptr<Mesh> mesh_;
  std::string textureName_;
  UIGeometry geometry_;
  int renderQueue_ = 3000;
  int depthStart_ = 0, depthEnd_ = 0;
  bool clipped_ = false;
  Rect clipRect_;
  Vector2 clipSoftness_;
  uint64_t order_;
};

}  // namespace tessera::engine
