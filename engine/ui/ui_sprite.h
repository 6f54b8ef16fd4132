#pragma once
// UISprite: a widget drawing one sprite of an atlas.
//   Simple  — the sprite stretched over the box (inside its padding);
//   Sliced  — nine cells: the borders keep their size, the middle stretches
//             (borders shrink together when the box is smaller than they are);
//   Tiled   — the sprite repeated at its own size from the bottom-left,
//             the last row and column cut (at most MAX_TILES tiles);
//   Filled  — a part of the sprite: Horizontal from the left (invert: from
//             the right), Vertical from the bottom (invert: from the top),
//             Radial90 around the bottom-left corner from the bottom edge
//             (invert: from the left edge), Radial180 around the bottom
//             centre clockwise from the left (invert: from the right),
//             Radial360 around the centre clockwise from the top (invert:
//             counter-clockwise); fillAmount 0..1.
// Flip mirrors Simple and Filled sprites. Sizes: sprite pixels times the
// atlas's pixelSize. Main thread only.

#include <memory>
#include <string>

#include "engine/render/ui_atlas.h"
#include "engine/ui/ui_widget.h"

namespace tessera::engine {

class UISprite : public UIWidget {
 public:
  enum class Type { Simple, Sliced, Tiled, Filled };
  enum class FillDirection { Horizontal, Vertical, Radial90, Radial180, Radial360 };
  enum class Flip { Nothing, Horizontally, Vertically, Both };
  static constexpr int MAX_TILES = 4096;

  const std::shared_ptr<UIAtlas>& atlas() const { return atlas_; }
  void set_atlas(std::shared_ptr<UIAtlas> atlas);
  const std::string& spriteName() const { return spriteName_; }
  void set_spriteName(std::string name);
  // The sprite's data in the atlas, or null.
  const UISpriteData* GetAtlasSprite() const;
  bool isValid() const { return GetAtlasSprite() != nullptr; }

  Type type() const { return type_; }
  void set_type(Type t);
  FillDirection fillDirection() const { return fillDirection_; }
  void set_fillDirection(FillDirection d);
  float fillAmount() const { return fillAmount_; }
  void set_fillAmount(float amount);
  bool invert() const { return invert_; }
  void set_invert(bool invert);
  Flip flip() const { return flip_; }
  void set_flip(Flip f);
  bool fillCenter() const { return fillCenter_; }
  void set_fillCenter(bool fill);

  std::shared_ptr<Texture> mainTexture() const override;
  std::shared_ptr<Material> material() const override;
  // The sprite's own size (Simple and Filled); nothing for the others.
  void MakePixelPerfect() override;
  bool SetTemplateProperty(std::string_view name, const TemplateValue& value) override;

 protected:
  void OnFill(UIGeometry& geometry) override;

 private:
  template <class T>
  void Change(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    MarkAsChanged();
  }

  std::shared_ptr<UIAtlas> atlas_;
  std::string spriteName_;
  Type type_ = Type::Simple;
  FillDirection fillDirection_ = FillDirection::Radial360;
  float fillAmount_ = 1;
  bool invert_ = false;
  Flip flip_ = Flip::Nothing;
  bool fillCenter_ = true;
};

}  // namespace tessera::engine
