#pragma once
// Layers 0..31 of scene objects, used by camera culling masks and by hit
// tests. An object's layer is stored with the object (a small hidden
// component); objects start on layer 0 ("Default"). Layer names: the
// built-in "Default" (0), "TransparentFX" (1), "Ignore Raycast" (2),
// "Water" (4), "UI" (5), and any name a project adds with SetLayerName.
// Main thread only; added names reset with the engine.

#include <string>
#include <string_view>

namespace tessera::engine {

class SceneObject;

inline constexpr int LAYER_COUNT = 32;

int GetLayer(const SceneObject& object);
// Out-of-range layers are ignored.
void SetLayer(SceneObject& object, int layer);
void SetLayerRecursively(SceneObject& object, int layer);

struct LayerMask {
  static constexpr int EVERYTHING = ~0;
  static constexpr int NOTHING = 0;
  static constexpr int Of(int layer) { return layer >= 0 && layer < LAYER_COUNT ? int(1u << layer) : 0; }
  static constexpr bool Contains(int mask, int layer) { return (unsigned(mask) & unsigned(Of(layer))) != 0; }
  // -1 for an unknown name.
  static int NameToLayer(std::string_view name);
  static std::string LayerToName(int layer);
  static void SetLayerName(int layer, std::string name);
  // Mask of the named layers; unknown names are skipped.
  static int GetMask(std::initializer_list<std::string_view> names);
};

}  // namespace tessera::engine
