// The asset kinds that scripts read directly once loaded: text assets and
// scene templates. Other kinds (textures, audio clips, materials) are
// published by the parts that use them and otherwise read as engine.Object.

#include <optional>
#include <string>

#include "assets/assets_lua.h"
#include "engine/bundle/scene_template.h"
#include "engine/bundle/text_asset.h"
#include "engine/scene/scene_object.h"
#include "lua/lua_binding.h"

namespace tessera {

void RegisterLoadedAssets(lua::LuaState& state) {
  using engine::SceneTemplate;
  using engine::TextAsset;
  state.Class<TextAsset>("engine.TextAsset")
      .Base<engine::Object>()
      .Property("text", [](const TextAsset& t) { return std::string(t.text()); })
      .Property("bytes", [](const TextAsset& t) { return lua::Bytes(t.bytes()); });
  state.Class<SceneTemplate>("engine.SceneTemplate")
      .Base<engine::Object>()
      .Method("Instantiate",
              [](const SceneTemplate& t, std::optional<engine::SceneObject*> parent) {
                return t.Instantiate(parent.value_or(nullptr));
              });
}

}  // namespace tessera
