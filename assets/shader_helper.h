#pragma once
// ShaderHelper: shader lookup through the asset manager: a shader of the
// common shader bundle, else the engine's built-in shader of that name.
// Main thread.

#include <memory>
#include <string_view>

#include "assets/asset_manager.h"
#include "engine/render/shader.h"

namespace tessera {

class ShaderHelper {
 public:
  static std::shared_ptr<engine::Shader> Find(std::string_view name) {
    if (AssetManager* m = AssetManager::Instance()) return m->FindShader(name);
    return engine::Shader::Find(name);
  }
};

}  // namespace tessera
