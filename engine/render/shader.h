#pragma once
// Shaders by name. A shader here is the description a drawer needs: its
// name, the properties it declares with their defaults, its render queue
// and whether it blends. Shader::Find answers the built-in shaders and every
// live shader loaded from a bundle (bundles register theirs on load).
// Global properties ("_WorldShadowDir") are visible to every material.
// Main thread only; the registry and the globals reset with the engine.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/asset.h"
#include "engine/render/shader_property.h"

namespace tessera::engine {

namespace render_queue {
inline constexpr int BACKGROUND = 1000;
inline constexpr int GEOMETRY = 2000;
inline constexpr int ALPHA_TEST = 2450;
inline constexpr int TRANSPARENT = 3000;
inline constexpr int OVERLAY = 4000;
}  // namespace render_queue

class Shader : public Asset {
 public:
  explicit Shader(std::string name, int renderQueue = render_queue::GEOMETRY);

  // A built-in or loaded shader by exact name, or null.
  static std::shared_ptr<Shader> Find(std::string_view name);
  // Makes `shader` findable. Built-ins are kept alive by the registry;
  // others only while someone holds them. A later shader of the same name
  // replaces an earlier one.
  static void Register(const std::shared_ptr<Shader>& shader, bool builtIn = false);
  // Names of the built-in shaders every engine starts with.
  static std::vector<std::string> BuiltInNames();

  int renderQueue() const { return renderQueue_; }
  void set_renderQueue(int q) { renderQueue_ = q; }
  bool transparent() const { return renderQueue_ >= render_queue::TRANSPARENT; }
  bool isSupported() const { return true; }

  // Declared properties and their defaults.
  void DeclareProperty(std::string name, ShaderPropertyValue defaultValue);
  const ShaderPropertyValue* FindProperty(std::string_view name) const;
  const std::map<std::string, ShaderPropertyValue, std::less<>>& properties() const { return properties_; }

  // Global properties.
  static void SetGlobalFloat(std::string_view name, float value);
  static void SetGlobalInt(std::string_view name, int value);
  static void SetGlobalColor(std::string_view name, Color value);
  static void SetGlobalVector(std::string_view name, Vector4 value);
  static void SetGlobalTexture(std::string_view name, std::shared_ptr<Texture> value);
  static float GetGlobalFloat(std::string_view name);
  static int GetGlobalInt(std::string_view name);
  static Color GetGlobalColor(std::string_view name);
  static Vector4 GetGlobalVector(std::string_view name);
  static std::shared_ptr<Texture> GetGlobalTexture(std::string_view name);
  static const ShaderPropertyValue* FindGlobal(std::string_view name);

 private:
  int renderQueue_;
  std::map<std::string, ShaderPropertyValue, std::less<>> properties_;
};

}  // namespace tessera::engine
