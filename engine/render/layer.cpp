/*
 * Gives scene objects a layer number through a hidden component and maps layer numbers to names
 * held per engine. An object without the component counts as layer 0, so most of the logic here
 * deals with absence and range.
 */
#include "engine/render/layer.h"

#include <array>

#include "engine/core/per_engine.h"
#include "engine/scene/scene_object.h"

namespace tessera::engine {
namespace {

// Holds the layer of the object it sits on; added on the first SetLayer.
class ObjectLayer : public Component {
 public:
  int layer = 0;
};

struct LayerNames {
  std::array<std::string, LAYER_COUNT> names{"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
};
LayerNames& Names() { return PerEngine<LayerNames>(); }

}  // namespace

int GetLayer(const SceneObject& object) {
  auto* tag = object.GetComponent<ObjectLayer>();
  return tag ? tag->layer : 0;
}

void SetLayer(SceneObject& object, int layer) {
  // An out-of-range layer is ignored, so the object keeps the one it had.
  if (layer < 0 || layer >= LAYER_COUNT) return;
  auto* tag = object.GetComponent<ObjectLayer>();
  if (!tag) {
    // Layer 0 is already the default, so no component is added for it. One that exists stays and
    // is set to 0.
    if (layer == 0) return;
    tag = object.AddComponent<ObjectLayer>();
  }
  tag->layer = layer;
}

void SetLayerRecursively(SceneObject& object, int layer) {
  SetLayer(object, layer);
  for (const auto& child : object.children()) {
    // Skipping a destroyed child skips its whole subtree.
    if (!child->IsDestroyed()) SetLayerRecursively(*child, layer);
  }
}

int LayerMask::NameToLayer(std::string_view name) {
  // Unnamed layers hold empty strings, which an empty name would otherwise match.
  if (name.empty()) return -1;
  const auto& names = Names().names;
  for (int i = 0; i < LAYER_COUNT; ++i) {
    if (names[size_t(i)] == name) return i;
  }
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  return layer >= 0 && layer < LAYER_COUNT ? Names().names[size_t(layer)] : std::string();
}

void LayerMask::SetLayerName(int layer, std::string name) {
  if (layer >= 0 && layer < LAYER_COUNT) Names().names[size_t(layer)] = std::move(name);
}

int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  int mask = 0;
  // An unknown name reaches Of as -1.
  for (auto name : names) mask |= Of(NameToLayer(name));
  return mask;
}

}  // namespace tessera::engine
