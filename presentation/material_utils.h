#pragma once
// Material helpers that scripts reach through the Utils table: adding a
// material to a renderer, trimming a renderer's materials, and collecting
// the distinct materials under scene objects. RenderObjectHandler builds
// on the same helpers. Main thread only.

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_object.h"

namespace tessera {

struct MaterialUtils {
  using MaterialPtr = std::shared_ptr<engine::Material>;

  // Gives the renderer its materials plus a copy of `mat` at the end and
  // returns that copy (the renderer's own); null when either is missing.
  static MaterialPtr RenderAddMat(engine::Renderer* rend, const MaterialPtr& mat);
  // With more than `cnt` materials, keeps the first `cnt` on the renderer
  // and returns the removed ones in order; otherwise changes nothing and
  // returns nullopt.
  static std::optional<std::vector<MaterialPtr>> RenderResizeMatCnt(engine::Renderer* rend, int cnt);
  // Every material of every renderer in the objects and their children
  // (inactive ones included), without repeats, in order of discovery;
  // null and destroyed objects are skipped.
  static std::vector<MaterialPtr> GetMaterials(std::span<engine::SceneObject* const> objects);
  static std::vector<MaterialPtr> GetMaterialsSceneObject(engine::SceneObject* go);
};

}  // namespace tessera
