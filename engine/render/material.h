#pragma once
// A material: a shader and named property values (float, int, colour,
// vector, texture with offset and scale), a render queue and keywords.
// A property read falls back to the shader's declared default, then to
// zero / black / null. Main thread only.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/asset.h"
#include "engine/render/shader.h"
#include "engine/render/shader_property.h"

namespace tessera::engine {

class Texture;

class Material : public Asset {
 public:
  explicit Material(std::shared_ptr<Shader> shader);
  // A copy of `source`: same name, shader, values, queue and keywords.
  static std::shared_ptr<Material> CopyOf(const Material& source);

  const std::shared_ptr<Shader>& shader() const { return shader_; }
  void set_shader(std::shared_ptr<Shader> shader) { shader_ = std::move(shader); }

  // The material's own queue when set (>= 0), else the shader's; -1 resets.
  int renderQueue() const;
  void set_renderQueue(int queue) { renderQueue_ = queue; }

  // True when the material holds a value or the shader declares it.
  bool HasProperty(std::string_view name) const;

  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;
  void SetInt(std::string_view name, int value);
  int GetInt(std::string_view name) const;
  void SetColor(std::string_view name, Color value);
  Color GetColor(std::string_view name) const;
  void SetVector(std::string_view name, Vector4 value);
  Vector4 GetVector(std::string_view name) const;
  void SetTexture(std::string_view name, std::shared_ptr<Texture> texture);
  std::shared_ptr<Texture> GetTexture(std::string_view name) const;
  void SetTextureOffset(std::string_view name, Vector2 offset);
  Vector2 GetTextureOffset(std::string_view name) const;
  void SetTextureScale(std::string_view name, Vector2 scale);
  Vector2 GetTextureScale(std::string_view name) const;

  // "_MainTex" and "_Color".
  std::shared_ptr<Texture> mainTexture() const { return GetTexture("_MainTex"); }
  void set_mainTexture(std::shared_ptr<Texture> t) { SetTexture("_MainTex", std::move(t)); }
  Color color() const { return GetColor("_Color"); }
  void set_color(Color c) { SetColor("_Color", c); }

  void EnableKeyword(std::string_view keyword);
  void DisableKeyword(std::string_view keyword);
  bool IsKeywordEnabled(std::string_view keyword) const;
  std::vector<std::string> shaderKeywords() const { return {keywords_.begin(), keywords_.end()}; }

  // Copies every value of `source` over this material's (shader kept).
  void CopyPropertiesFromMaterial(const Material& source);
  // The material's own values (not the shader defaults), by name.
  const std::map<std::string, ShaderPropertyValue, std::less<>>& values() const { return values_; }
  // The value a drawer uses: own, else shader default, else null.
  const ShaderPropertyValue* Resolve(std::string_view name) const;

 private:
  ShaderPropertyValue& Slot(std::string_view name, ShaderPropertyType type);

  std::shared_ptr<Shader> shader_;
  int renderQueue_ = -1;
  std::map<std::string, ShaderPropertyValue, std::less<>> values_;
  std::set<std::string, std::less<>> keywords_;
};

}  // namespace tessera::engine
