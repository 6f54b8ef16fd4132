/*
 * Setters compare before they store, so only a real change marks the widget for a refill. OnFill
 * then draws one quad, mapping uvRect onto the box.
 */
#include "engine/ui/ui_texture.h"

#include "engine/render/material.h"
#include "engine/render/texture.h"

namespace tessera::engine {

void UITexture::set_mainTexture(std::shared_ptr<Texture> texture) {
  if (texture == texture_) return;
  texture_ = std::move(texture);
  MarkAsChanged();
}

void UITexture::set_uvRect(Rect r) {
  if (r == uvRect_) return;
  uvRect_ = r;
  MarkAsChanged();
}

void UITexture::set_material(std::shared_ptr<Material> material) {
  if (material == material_) return;
  material_ = std::move(material);
  MarkAsChanged();
}

void UITexture::MakePixelPerfect() {
  // A missing or zero-width picture leaves the box as it is; SetDimensions would otherwise raise a
  // width of 0 to 2.
  if (texture_ && texture_->width() > 0) SetDimensions(texture_->width(), texture_->height());
}

void UITexture::OnFill(UIGeometry& g) {
  // Returning here leaves the geometry empty, since UpdateGeometry cleared it before the call.
  if (!texture_ || texture_->IsDestroyed()) return;
  const Vector4 d = drawingDimensions();
  // A uvRect of {0.5, 0, 0.5, 1} gives texture corners (0.5, 0) and (1, 1), the right half.
  g.AddQuad({d.x, d.y}, {d.z, d.w}, {uvRect_.x, uvRect_.y}, {uvRect_.x + uvRect_.width, uvRect_.y + uvRect_.height},
            color());
}

bool UITexture::SetTemplateProperty(std::string_view name, const TemplateValue& v) {
  if (name == "mainTexture") set_mainTexture(v.AsAsset<Texture>());
  else if (name == "material") set_material(v.AsAsset<Material>());
  else if (name == "uvRect") set_uvRect(v.AsRect(uvRect_));
  else return UIWidget::SetTemplateProperty(name, v);
  return true;
}

}  // namespace tessera::engine
