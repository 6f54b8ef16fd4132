/*
 * Keeps a material's own property values on top of its shader's declared defaults. Setters go
 * through Slot, which creates the own entry on first write; getters go through Resolve, which
 * looks at own values first, then at the shader. Once a property has its own entry, the shader's
 * default for it is no longer consulted, even after the shader is replaced.
 */
#include "engine/render/material.h"

namespace tessera::engine {

Material::Material(std::shared_ptr<Shader> shader) : shader_(std::move(shader)) {
  if (shader_) set_name(shader_->name());
}

std::shared_ptr<Material> Material::CopyOf(const Material& source) {
  auto copy = std::make_shared<Material>(source.shader_);
  // The constructor named the copy after the shader, so the source's name has to be set
  // afterwards.
  copy->set_name(source.name());
  copy->renderQueue_ = source.renderQueue_;
  copy->values_ = source.values_;
  copy->keywords_ = source.keywords_;
  return copy;
}

int Material::renderQueue() const {
  // Queue 0 counts as set; a negative value means unset.
  if (renderQueue_ >= 0) return renderQueue_;
  return shader_ ? shader_->renderQueue() : render_queue::GEOMETRY;
}

// The result points into this material's map or into the shader, so don't keep it past either, or
// past a change of shader.
const ShaderPropertyValue* Material::Resolve(std::string_view name) const {
  if (auto it = values_.find(name); it != values_.end()) return &it->second;
  return shader_ ? shader_->FindProperty(name) : nullptr;
}

bool Material::HasProperty(std::string_view name) const { return Resolve(name) != nullptr; }

// Copying the declared default first matters for partial writes: after SetTextureScale alone,
// GetTexture still returns the shader's texture. Only the type and the field the caller writes
// then differ.
ShaderPropertyValue& Material::Slot(std::string_view name, ShaderPropertyType type) {
  auto it = values_.find(name);
  if (it == values_.end()) {
    ShaderPropertyValue initial;
    // A texture slot starts from the shader's placement, if it declares one.
    if (const auto* declared = shader_ ? shader_->FindProperty(name) : nullptr) initial = *declared;
    it = values_.emplace(std::string(name), std::move(initial)).first;
  }
  it->second.type = type;
  return it->second;
}

void Material::SetFloat(std::string_view name, float value) { Slot(name, ShaderPropertyType::Float).number = value; }

float Material::GetFloat(std::string_view name) const {
  const auto* v = Resolve(name);
  return v ? v->number : 0.0f;
}

// The value is stored as a float, so every int is exact only up to 16777216; 16777217 reads back
// as 16777216.
void Material::SetInt(std::string_view name, int value) { Slot(name, ShaderPropertyType::Int).number = float(value); }

int Material::GetInt(std::string_view name) const { return int(GetFloat(name)); }

void Material::SetColor(std::string_view name, Color value) {
  Slot(name, ShaderPropertyType::Color).vector = {value.r, value.g, value.b, value.a};
}

Color Material::GetColor(std::string_view name) const {
  const auto* v = Resolve(name);
  return v ? v->AsColor() : Color::clear();
}

void Material::SetVector(std::string_view name, Vector4 value) { Slot(name, ShaderPropertyType::Vector).vector = value; }

Vector4 Material::GetVector(std::string_view name) const {
  const auto* v = Resolve(name);
  return v ? v->vector : Vector4{};
}

void Material::SetTexture(std::string_view name, std::shared_ptr<Texture> texture) {
  Slot(name, ShaderPropertyType::Texture).texture = std::move(texture);
}

std::shared_ptr<Texture> Material::GetTexture(std::string_view name) const {
  const auto* v = Resolve(name);
  return v ? v->texture : nullptr;
}

void Material::SetTextureOffset(std::string_view name, Vector2 offset) {
  Slot(name, ShaderPropertyType::Texture).offset = offset;
}

Vector2 Material::GetTextureOffset(std::string_view name) const {
  const auto* v = Resolve(name);
  return v ? v->offset : Vector2{};
}

void Material::SetTextureScale(std::string_view name, Vector2 scale) {
  Slot(name, ShaderPropertyType::Texture).scale = scale;
}

Vector2 Material::GetTextureScale(std::string_view name) const {
  const auto* v = Resolve(name);
  // An unknown property scales by 1, not 0, which leaves texture coordinates unchanged.
  return v ? v->scale : Vector2{1, 1};
}

void Material::EnableKeyword(std::string_view keyword) { keywords_.emplace(keyword); }

void Material::DisableKeyword(std::string_view keyword) {
  if (auto it = keywords_.find(keyword); it != keywords_.end()) keywords_.erase(it);
}

bool Material::IsKeywordEnabled(std::string_view keyword) const { return keywords_.contains(keyword); }

void Material::CopyPropertiesFromMaterial(const Material& source) {
  // Values merge: names that only this material has keep their values. Keywords and queue are
  // replaced outright, an unset queue included.
  for (const auto& [name, value] : source.values_) values_[name] = value;
  keywords_ = source.keywords_;
  renderQueue_ = source.renderQueue_;
}

}  // namespace tessera::engine
