#pragma once
// UITexture: a widget drawing a whole picture (or the part uvRect selects,
// in texture coordinates from the bottom-left) over its box.

#include <memory>

#include "engine/ui/ui_widget.h"

namespace tessera::engine {

class UITexture : public UIWidget {
 public:
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  void set_mainTexture(std::shared_ptr<Texture> texture);
  Rect uvRect() const { return uvRect_; }
  void set_uvRect(Rect r);
  void set_material(std::shared_ptr<Material> material);

  std::shared_ptr<Texture> mainTexture() const override { return texture_; }
  std::shared_ptr<Material> material() const override { return material_; }
  // The picture's size in pixels.
  void MakePixelPerfect() override;
  bool SetTemplateProperty(std::string_view name, const TemplateValue& value) override;

 protected:
  void OnFill(UIGeometry& geometry) override;

 private:
  std::shared_ptr<Texture> texture_;
  std::shared_ptr<Material> material_;
  Rect uvRect_{0, 0, 1, 1};
};

}  // namespace tessera::engine
