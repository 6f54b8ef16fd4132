/*
 * Reads a renderer's material list as a copy, edits the copy and assigns it back with
 * set_materials, so an edit takes effect only at that call. The collecting half gathers the live
 * renderers below each object, then merges their materials into one list. Nothing is stored
 * between calls.
 */
#include "presentation/material_utils.h"

#include <algorithm>

#include "engine/bundle/resources.h"

namespace tessera {
namespace {

// Depth first: an object's own renderers come before those of its children. A destroyed child is
// skipped with its whole subtree; the caller checks the root itself.
void CollectRenderers(engine::SceneObject& object, std::vector<engine::Renderer*>& out) {
  for (engine::Renderer* r : object.GetComponents<engine::Renderer>()) out.push_back(r);
  for (const auto& child : object.children()) {
    if (!child->IsDestroyed()) CollectRenderers(*child, out);
  }
}

}  // namespace

MaterialUtils::MaterialPtr MaterialUtils::RenderAddMat(engine::Renderer* rend, const MaterialPtr& mat) {
  if (!engine::IsAlive(rend) || !mat) return nullptr;
  std::vector<MaterialPtr> materials = rend->materials();
  materials.push_back(engine::Material::CopyOf(*mat));
  rend->set_materials(std::move(materials));
  return rend->materials().back();
}

std::optional<std::vector<MaterialUtils::MaterialPtr>> MaterialUtils::RenderResizeMatCnt(engine::Renderer* rend,
                                                                                        int cnt) {
  if (!engine::IsAlive(rend)) return std::nullopt;
  std::vector<MaterialPtr> materials = rend->materials();
  // A negative count acts as 0. With 5 materials and cnt 2, entries 0 and 1 stay and entries 2 to
  // 4 are returned.
  const size_t keep = size_t(std::max(cnt, 0));
  if (materials.size() <= keep) return std::nullopt;
  std::vector<MaterialPtr> removed(materials.begin() + std::ptrdiff_t(keep), materials.end());
  materials.resize(keep);
  rend->set_materials(std::move(materials));
  // Like every material the engine made, the removed ones stay until unused
  // assets are unloaded, so callers (scripts hold weak handles) still reach them.
  for (const MaterialPtr& material : removed) {
    if (material) engine::Resources::Keep(material);
  }
  return removed;
}

std::vector<MaterialUtils::MaterialPtr> MaterialUtils::GetMaterials(std::span<engine::SceneObject* const> objects) {
  std::vector<MaterialPtr> found;
  for (engine::SceneObject* go : objects) {
    if (!engine::IsAlive(go)) continue;
    std::vector<engine::Renderer*> renderers;
    CollectRenderers(*go, renderers);
    for (engine::Renderer* renderer : renderers) {
      for (const auto& material : renderer->materials()) {
        // Compares pointers, not contents: lists A, B and B, C give A, B, C, while two equal
        // copies both stay.
        if (material && std::find(found.begin(), found.end(), material) == found.end()) found.push_back(material);
      }
    }
  }
  return found;
}

std::vector<MaterialUtils::MaterialPtr> MaterialUtils::GetMaterialsSceneObject(engine::SceneObject* go) {
  // The span views the parameter itself, so it is valid only during this call.
  return GetMaterials(std::span<engine::SceneObject* const>(&go, 1));
}

}  // namespace tessera
