/*
 * Keeps the shaders that can be found by name, the default property values each one declares, and
 * the global property values, all in one registry per engine. The registry fills itself with the
 * built-in shaders on first use, so every access goes through Registry(). Find looks among the
 * loaded shaders before the built-in ones. Global setters and getters share one map of typed
 * values, in which a later set under the same name replaces the earlier value whatever its type.
 */
#include "engine/render/shader.h"

#include "engine/core/per_engine.h"

namespace tessera::engine {
namespace {

struct ShaderRegistry {
  std::map<std::string, std::shared_ptr<Shader>, std::less<>> builtIn;
  // Weak entries: registering a loaded shader doesn't keep it alive, so Find returns it only while
  // something else owns it. Built-in entries are owning.
  std::map<std::string, std::weak_ptr<Shader>, std::less<>> loaded;
  std::map<std::string, ShaderPropertyValue, std::less<>> globals;
  bool seeded = false;
};

// Shaders a scene can use without loading any: the common unlit, sprite and
// interface shaders.
struct BuiltIn {
  const char* name;
  int queue;
};
constexpr BuiltIn BUILT_INS[] = {
    {"Standard", render_queue::GEOMETRY},
    {"Diffuse", render_queue::GEOMETRY},
    {"Unlit/Texture", render_queue::GEOMETRY},
    {"Unlit/Color", render_queue::GEOMETRY},
    {"Unlit/Transparent", render_queue::TRANSPARENT},
    {"Unlit/Transparent Colored", render_queue::TRANSPARENT},
    {"Sprites/Default", render_queue::TRANSPARENT},
    {"UI/Default", render_queue::TRANSPARENT},
    {"Hidden/InternalErrorShader", render_queue::GEOMETRY},
};

ShaderRegistry& Registry() {
  auto& r = PerEngine<ShaderRegistry>();
  if (!r.seeded) {
    // The flag lives in the registry itself, so a fresh registry is seeded again.
    r.seeded = true;
    for (const auto& b : BUILT_INS) {
      auto shader = std::make_shared<Shader>(b.name, b.queue);
      // With these defaults declared, FindProperty gives a null texture and white for a built-in
      // shader instead of reporting the property as unknown.
      shader->DeclareProperty("_MainTex", ShaderPropertyValue::OfTexture(nullptr));
      shader->DeclareProperty("_Color", ShaderPropertyValue::OfColor(Color::white()));
      r.builtIn.emplace(b.name, std::move(shader));
    }
  }
  return r;
}

void SetGlobal(std::string_view name, ShaderPropertyValue value) {
  auto& globals = Registry().globals;
  // The map's transparent comparator lets a string_view be looked up directly; a std::string is
  // built only when a new name is inserted.
  auto it = globals.find(name);
  if (it == globals.end()) {
    globals.emplace(std::string(name), std::move(value));
  } else {
    it->second = std::move(value);
  }
}

}  // namespace

Shader::Shader(std::string name, int renderQueue) : Asset(std::move(name)), renderQueue_(renderQueue) {}

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
  auto& r = Registry();
  if (auto it = r.loaded.find(name); it != r.loaded.end()) {
    if (auto shader = it->second.lock(); shader && !shader->IsDestroyed()) return shader;
    // The entry is expired or its shader destroyed, so it is dropped and the search goes on to a
    // built-in of the same name.
    r.loaded.erase(it);
  }
  if (auto it = r.builtIn.find(name); it != r.builtIn.end()) return it->second;
  return nullptr;
}

void Shader::Register(const std::shared_ptr<Shader>& shader, bool builtIn) {
  if (!shader) return;
  auto& r = Registry();
  // Registering a name again replaces its earlier entry in the chosen map, and the other map is
  // left alone.
  if (builtIn) {
    r.builtIn[shader->name()] = shader;
  } else {
    r.loaded[shader->name()] = shader;
  }
}

// Reads the fixed table, so names added through Register with builtIn set are not included.
std::vector<std::string> Shader::BuiltInNames() {
  std::vector<std::string> names;
  for (const auto& b : BUILT_INS) names.emplace_back(b.name);
  return names;
}

void Shader::DeclareProperty(std::string name, ShaderPropertyValue defaultValue) {
  properties_[std::move(name)] = std::move(defaultValue);
}

// The pointer leads into the map: declaring the property again changes the value behind it, while
// adding other properties leaves it valid.
const ShaderPropertyValue* Shader::FindProperty(std::string_view name) const {
  auto it = properties_.find(name);
  return it == properties_.end() ? nullptr : &it->second;
}

void Shader::SetGlobalFloat(std::string_view name, float value) { SetGlobal(name, ShaderPropertyValue::Float(value)); }
void Shader::SetGlobalInt(std::string_view name, int value) { SetGlobal(name, ShaderPropertyValue::Int(value)); }
void Shader::SetGlobalColor(std::string_view name, Color value) { SetGlobal(name, ShaderPropertyValue::OfColor(value)); }
void Shader::SetGlobalVector(std::string_view name, Vector4 value) {
  SetGlobal(name, ShaderPropertyValue::OfVector(value));
}
void Shader::SetGlobalTexture(std::string_view name, std::shared_ptr<Texture> value) {
  SetGlobal(name, ShaderPropertyValue::OfTexture(std::move(value)));
}

const ShaderPropertyValue* Shader::FindGlobal(std::string_view name) {
  auto& globals = Registry().globals;
  auto it = globals.find(name);
  return it == globals.end() ? nullptr : &it->second;
}

float Shader::GetGlobalFloat(std::string_view name) {
  const auto* v = FindGlobal(name);
  return v ? v->number : 0.0f;
}
// Shares the float getter's lookup, so an unset name gives 0 and a fraction is cut off: 2.7 reads
// as 2.
int Shader::GetGlobalInt(std::string_view name) { return int(GetGlobalFloat(name)); }
Color Shader::GetGlobalColor(std::string_view name) {
  const auto* v = FindGlobal(name);
  return v ? v->AsColor() : Color::clear();
}
Vector4 Shader::GetGlobalVector(std::string_view name) {
  const auto* v = FindGlobal(name);
  return v ? v->vector : Vector4{};
}
std::shared_ptr<Texture> Shader::GetGlobalTexture(std::string_view name) {
  const auto* v = FindGlobal(name);
  return v ? v->texture : nullptr;
}

}  // namespace tessera::engine
