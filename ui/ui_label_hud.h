#pragma once
// UILabelHUD: a light text label for heads-up trees. It lays its text out
// with the toolkit's text-layout service and a bitmap font (followed
// through its replacement chain; a dynamic bitmap font lays out with its
// TrueType face) but builds and owns its own mesh, so it needs no panel.
//
// Rebuilds are scheduled, never immediate: setting a value that differs
// (text, alignment, font size, effect style, colour or distance) marks the
// label, and a marked label rebuilds once in the late-frame registry's walk
// (UpdateManager), however many changes it had. The Lua host walks that
// registry after Hud::CallUpdateAll, so labels rebuild after their Hud
// moved. A label without a bitmap font with a material draws nothing and
// stays marked (see GenerateMesh).
//
// Layout: the box is mWidth x mHeight (ResizeFreely grows it to the printed
// size, rounded and made even; ResizeHeight lays out without a height
// limit). The text's bottom sits at the label's origin; Automatic and
// Center alignment centre the box on the origin, the others keep its
// bottom-left corner there. Effects draw copies beneath the glyphs.
// Materials are shared per (font, render queue) for all labels: a copy of
// the font's material with "GUI/Text Shader" replaced by "Unlit/Text".
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/ui_font.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/text/text_layout.h"
#include "engine/ui/text/ui_font_face.h"
#include "engine/ui/ui_label.h"
#include "timing/update_manager.h"

namespace tessera {

class UILabelHUD : public engine::Component, public ILateUpdateObj {
 public:
  using Overflow = engine::UILabel::Overflow;
  static constexpr int DEFAULT_RENDER_QUEUE = 2450;

  // Layout settings read at the next rebuild (set markChange after
  // changing one of these directly).
  engine::FontStyle mFontStyle = engine::FontStyle::Normal;
  bool mEncoding = true;
  int mMaxLineCount = 0;
  engine::SymbolStyle mSymbols = engine::SymbolStyle::Normal;
  Overflow mOverflow = Overflow::ResizeFreely;
  bool mApplyGradient = false;
  engine::Color mGradientTop = engine::Color::white();
  engine::Color mGradientBottom{0.7f, 0.7f, 0.7f, 1};
  int mSpacingX = 0, mSpacingY = 0;
  bool mUseFloatSpacing = false;
  float mFloatSpacingX = 0, mFloatSpacingY = 0;
  engine::Color mColor = engine::Color::white();
  int mWidth = 1000, mHeight = 50;
  float mScale = 1;
  engine::Vector4 mDrawRegion{0, 0, 1, 1};
  bool mPremultiply = false;
  engine::Vector2 mCalculatedSize;  // printed size at the last ResizeFreely layout

  const std::string& text() const { return mText; }
  void set_text(std::string text);
  int fontSize() const { return mFontSize; }
  void set_fontSize(int size);
  engine::TextAlignment alignment() const { return mAlignment; }
  void set_alignment(engine::TextAlignment alignment);
  engine::TextEffect effectStyle() const { return mEffectStyle; }
  void set_effectStyle(engine::TextEffect style);
  engine::Color effectColor() const { return mEffectColor; }
  void set_effectColor(engine::Color color);
  engine::Vector2 effectDistance() const { return mEffectDistance; }
  void set_effectDistance(engine::Vector2 distance);
  // Setting one kind of font clears the other; neither marks the label.
  const std::shared_ptr<engine::UIFont>& bitmapFont() const { return mFont; }
  void set_bitmapFont(std::shared_ptr<engine::UIFont> font);
  // The TrueType font, else the bitmap font's dynamic font, else null.
  std::shared_ptr<engine::TrueTypeFont> trueTypeFont() const;
  void set_trueTypeFont(std::shared_ptr<engine::TrueTypeFont> font);
  float effectiveSpacingX() const { return mUseFloatSpacing ? mFloatSpacingX : float(mSpacingX); }
  float effectiveSpacingY() const { return mUseFloatSpacing ? mFloatSpacingY : float(mSpacingY); }

  // A rebuild is pending. Setting true schedules one in the late-frame
  // registry (once); setting false only clears the flag.
  bool markChange() const { return _markChange; }
  void set_markChange(bool mark);
  // The raw flag, written without scheduling anything.
  bool _markChange = false;

  // Rebuilds the mesh now (the scheduled rebuild calls it).
  void GenerateMesh();
  // One effect copy of the vertices [start, end) moved by (x, y) in the effect colour.
  void ApplyShadow(size_t start, size_t end, float x, float y);
  // The alignment offset for the vertices from `start`.
  void ApplyOffset(size_t start);

  // Results of the last rebuild.
  const engine::UIGeometry& geometry() const { return _output.glyphs; }
  const std::shared_ptr<engine::Mesh>& mesh() const { return _mesh; }
  engine::MeshRenderer* meshRenderer() const { return _renderer.get(); }
  uint64_t rebuildCount() const { return _rebuilds; }

  // The shared material of a font at a render queue (made on first use).
  static std::shared_ptr<engine::Material> SharedMaterial(const engine::UIFont& font, int renderQueue);

  void CustomLateUpdate() override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  template <class T>
  void Change(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    set_markChange(true);
  }
  // Lays the text out into _output; returns the offset still to be added
  // to every vertex (the caller adds it while copying them into the mesh).
  engine::Vector2 Fill(const engine::UIFont& font);
  int RenderQueue() const;
  engine::Vector2 AlignmentOffset() const;

  std::shared_ptr<engine::UIFont> mFont;
  std::shared_ptr<engine::TrueTypeFont> mTrueTypeFont;
  std::string mText;
  int mFontSize = 16;
  engine::TextAlignment mAlignment = engine::TextAlignment::Automatic;
  engine::TextEffect mEffectStyle = engine::TextEffect::None;
  engine::Color mEffectColor = engine::Color::black();
  engine::Vector2 mEffectDistance{1, 1};

  bool _initDone = false;
  engine::Ref<engine::MeshRenderer> _renderer;
  std::shared_ptr<engine::Mesh> _mesh;
  engine::UIFontFace _face;
  engine::TextOutput _output;
  std::vector<int> _indices;
  std::shared_ptr<engine::Material> _material;  // set on the renderer
  const engine::UIFont* _materialFont = nullptr;
  int _materialQueue = -1;
  std::shared_ptr<engine::Material> _shaderFlagsFor;  // held, so its address is not reused
  bool _packedShader = false, premultipliedShader_ = false;
  uint64_t _rebuildListener = 0;
  uint64_t _rebuilds = 0;
};

}  // namespace tessera
