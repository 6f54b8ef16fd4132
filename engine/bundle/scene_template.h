#pragma once
// A scene template: a tree of scene objects with their components and
// property values, stored as JSON, instantiated into the scene.
//
//   {"name": "Tile", "active": true, "layer": 0,
//    "transform": {"position": [0, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1]},
//    "components": [{"type": "MeshRenderer", "enabled": true,
//                    "properties": {"sharedMaterials": [{"$ref": {"bundle": "material/tile", "asset": "tile", "kind": "material"}}]}}],
//    "children": [ ...nodes of the same form... ]}
//
// Component types are the names of the engine's component registry
// ("LuaMain", "Map2DWalker"; the engine's own "Camera", "MeshFilter",
// "MeshRenderer", "SkinnedMeshRenderer", "LineRenderer", "TrailRenderer"
// are always known). Properties are set through TemplateSetters (see
// template_setters.h). Asset references are resolved when the template is
// loaded and kept by it; the bundles they come from must be open then.
// Templates are checked when parsed: a malformed one is an error, and
// trees deeper than MAX_DEPTH or larger than MAX_NODES are refused.
// Main thread.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/bundle/bundle_result.h"
#include "engine/render/asset.h"

namespace tessera::engine {

class AssetBundle;
class SceneObject;

// The file ending of scene templates in asset paths ("UI/GameRoot.prefab").
inline constexpr std::string_view SCENE_TEMPLATE_EXTENSION = ".prefab";

class ComponentRegistry;
// The engine's own component types (Camera, MeshRenderer ...), which every
// template knows, registered so scripts can add them by name too.
void RegisterEngineComponents(ComponentRegistry& registry);

class SceneTemplate : public Asset {
 public:
  static constexpr int MAX_DEPTH = 64;
  static constexpr int MAX_NODES = 100000;

  // Parses template JSON; references resolve through `bundle` (null: every
  // reference reads as null).
  static BundleResult<std::shared_ptr<SceneTemplate>> Parse(std::span<const uint8_t> json, AssetBundle* bundle);

  ~SceneTemplate() override;

  // Creates the tree as a root of the scene, or as a child of `parent`
  // keeping the template's local placement; returns its root. Unknown
  // component types and properties are skipped with a warning.
  SceneObject* Instantiate(SceneObject* parent = nullptr) const;

  // The root node's name.
  const std::string& rootName() const;
  int nodeCount() const;

 private:
  struct Data;
  SceneTemplate();
  std::unique_ptr<Data> data_;
};

}  // namespace tessera::engine
