/*
 * Draws text as a plain mesh on the label's own object. A change only marks the label:
 * set_markChange registers it with UpdateManager, and CustomLateUpdate later takes it off and
 * rebuilds once, however many changes came before. GenerateMesh picks the material, has Fill lay
 * out the text into _output, then shifts, measures and uploads the vertices. Fill returns the
 * shift that is still to be applied, so the two must be changed together. Materials are shared per
 * engine by labels with the same font and render queue.
 */
#include "ui/ui_label_hud.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <unordered_map>

#include "assets/shader_helper.h"
#include "engine/core/per_engine.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/text/true_type_font.h"
#include "engine/ui/ui_font_links.h"
#include "engine/ui/ui_panel.h"

namespace tessera {
namespace {

using engine::TextAlignment;
using engine::TextSettings;

struct MaterialCache {
  // font instance id -> render queue -> material
  std::unordered_map<int64_t, std::map<int, std::shared_ptr<engine::Material>>> byFont;
};
MaterialCache& Materials() { return engine::PerEngine<MaterialCache>(); }

// Case-sensitive search; false when the font has no material or the material no shader.
bool ShaderNameHas(const engine::UIFont& font, std::string_view part) {
  const auto& material = font.material();
  return material && material->shader() && material->shader()->name().find(part) != std::string::npos;
}

// Rounded and raised to the next even number when odd.
int EvenSize(float v) {
  // lround takes halves away from zero, so 6.5 becomes 7 and then 8, while 8.2 stays 8.
  const int n = static_cast<int>(std::lround(v));
  return n % 2 ? n + 1 : n;
}

}  // namespace

// The first label to ask for a font and queue creates the material and later ones get the same
// pointer, so changing it changes all of them. A font without a material yields null, and the
// empty slot is tried again on the next call.
std::shared_ptr<engine::Material> UILabelHUD::SharedMaterial(const engine::UIFont& font, int renderQueue) {
  auto& slot = Materials().byFont[font.InstanceId()][renderQueue];
  if (slot || !font.material()) return slot;
  // A copy, because the shader and queue set below must not alter the font's own material.
  slot = engine::Material::CopyOf(*font.material());
  if (const auto& shader = slot->shader()) {
    std::string name = shader->name();
    // 15 is the length of "GUI/Text Shader". Text around it survives: "GUI/Text Shader 1" becomes
    // "Unlit/Text 1".
    if (auto at = name.find("GUI/Text Shader"); at != std::string::npos) name.replace(at, 15, "Unlit/Text");
    // When the lookup finds nothing, the copy keeps the shader it came with.
    if (auto found = ShaderHelper::Find(name)) slot->set_shader(found);
  }
  slot->set_renderQueue(renderQueue);
  return slot;
}

void UILabelHUD::set_text(std::string text) { Change(mText, std::move(text)); }
void UILabelHUD::set_fontSize(int size) { Change(mFontSize, size); }
void UILabelHUD::set_alignment(TextAlignment alignment) { Change(mAlignment, alignment); }
void UILabelHUD::set_effectStyle(engine::TextEffect style) { Change(mEffectStyle, style); }
void UILabelHUD::set_effectColor(engine::Color color) { Change(mEffectColor, color); }
void UILabelHUD::set_effectDistance(engine::Vector2 distance) { Change(mEffectDistance, distance); }

// A label holds one kind of font at a time, so each font setter clears the other kind.
void UILabelHUD::set_bitmapFont(std::shared_ptr<engine::UIFont> font) {
  mFont = std::move(font);
  mTrueTypeFont.reset();
}

void UILabelHUD::set_trueTypeFont(std::shared_ptr<engine::TrueTypeFont> font) {
  mTrueTypeFont = std::move(font);
  mFont.reset();
}

// Falls back to looking up the font file behind a dynamic bitmap font by name; null when neither
// applies.
std::shared_ptr<engine::TrueTypeFont> UILabelHUD::trueTypeFont() const {
  if (mTrueTypeFont) return mTrueTypeFont;
  if (mFont && mFont->isDynamic()) return engine::TrueTypeFont::Find(mFont->dynamicFontName());
  return nullptr;
}

void UILabelHUD::set_markChange(bool mark) {
  // A label already marked is not registered again. Clearing the mark leaves the registration,
  // which is why CustomLateUpdate tests the flag.
  if (mark == _markChange) return;
  _markChange = mark;
  if (mark) UpdateManager::Add(*this);
}

void UILabelHUD::CustomLateUpdate() {
  // Removed before the rebuild, so that a mark set while the mesh is being built can register the
  // label again for another pass.
  UpdateManager::Remove(*this);
  if (_markChange && _initDone) GenerateMesh();
}

void UILabelHUD::Awake() {
  auto* object = sceneObject();
  _renderer = object->GetComponent<engine::MeshRenderer>();
  // Renderer and filter are reused when the object already has them; the mesh is always new, so no
  // two labels write to the same one.
  if (!_renderer) _renderer = object->AddComponent<engine::MeshRenderer>();
  auto* filter = object->GetComponent<engine::MeshFilter>();
  if (!filter) filter = object->AddComponent<engine::MeshFilter>();
  _mesh = std::make_shared<engine::Mesh>();
  filter->set_mesh(_mesh);
  // The listener holds a Ref, not a bare pointer, because it can be called after the label is
  // gone. Disabled labels are skipped, since OnEnable marks them anyway.
  _rebuildListener = engine::TrueTypeFont::AddRebuildListener([self = engine::Ref<UILabelHUD>(this)](auto&) {
    if (UILabelHUD* label = self.get(); label && label->isActiveAndEnabled()) label->set_markChange(true);
  });
  _initDone = true;
}

void UILabelHUD::OnEnable() { set_markChange(true); }

void UILabelHUD::OnDisable() {
  // Hides the old text at once; GenerateMesh turns the renderer on again after the next enable.
  if (auto* renderer = _renderer.get()) renderer->set_enabled(false);
  // Without this, the mark made by the next OnEnable would be dropped as already set.
  _markChange = false;
  UpdateManager::Remove(*this);
}

void UILabelHUD::OnDestroy() {
  if (_rebuildListener) engine::TrueTypeFont::RemoveRebuildListener(_rebuildListener);
  _rebuildListener = 0;
  UpdateManager::Remove(*this);
}

int UILabelHUD::RenderQueue() const {
  engine::UIPanel* panel = engine::UIPanel::Find(sceneObject());
  // The panel's queue counts only in StartAt mode; otherwise, or with no panel, the default is
  // used.
  if (panel && panel->renderQueue() == engine::UIPanel::RenderQueue::StartAt) return panel->startingRenderQueue();
  return DEFAULT_RENDER_QUEUE;
}

void UILabelHUD::GenerateMesh() {
  // Without a usable font the label stays marked (and out of the registry).
  if (!mFont || !mFont->material()) return;
  // Cleared before the work, so a mark made during Fill is kept and not wiped at the end.
  _markChange = false;
  ++_rebuilds;
  if (auto* renderer = _renderer.get()) {
    // The shared material changes only with the font or the render queue.
    const int queue = RenderQueue();
    // The last test also restores the material when something else has replaced it on the
    // renderer.
    if (mFont.get() != _materialFont || queue != _materialQueue || !_material ||
        renderer->sharedMaterial() != _material) {
      _material = SharedMaterial(*mFont, queue);
      _materialFont = mFont.get();
      _materialQueue = queue;
      renderer->set_sharedMaterial(_material);
    }
    renderer->set_enabled(true);
  }
  const engine::Vector2 offset = Fill(*mFont);
  auto& g = _output.glyphs;
  // Two triangles per glyph quad; the same count keeps the same indices.
  const size_t count = g.size();
  // Four vertices and six indices per quad: 8 vertices give 12 indices.
  const size_t indexCount = count / 4 * 6;
  // One pass places the vertices (the offset Fill left) and measures them.
  // Glyph quads lie in the label's plane (z = 0).
  float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  if (count > 0) {
    engine::Vector3* v = g.verts.data();
    // Starting from the first vertex, not from zero, keeps the origin out of the bounds when the
    // text lies away from it.
    x0 = x1 = v[0].x + offset.x;
    y0 = y1 = v[0].y + offset.y;
    for (size_t i = 0; i < count; ++i) {
      const float x = v[i].x + offset.x, y = v[i].y + offset.y;
      v[i].x = x;
      v[i].y = y;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  _mesh->set_vertices(g.verts);
  _mesh->set_uv(g.uvs);
  _mesh->set_colors(g.cols);
  if (_mesh->GetTriangles(0).size() != indexCount) {
    const auto& quads = engine::UIGeometry::QuadIndices(count);
    // Only the leading part that this text needs is copied from the quad list.
    _indices.assign(quads.begin(), quads.begin() + static_cast<std::ptrdiff_t>(indexCount));
    _mesh->set_triangles(_indices);
  }
  if (count == 0) {
    _mesh->set_bounds({});
    return;
  }
  const engine::Vector3 lo{x0, y0, 0}, hi{x1, y1, 0};
  _mesh->set_bounds(engine::Bounds::FromMinMax(lo, hi));
}

// Lays out mText into _output and returns the offset the caller must add to every vertex.
engine::Vector2 UILabelHUD::Fill(const engine::UIFont& font) {
  const std::shared_ptr<engine::UIFont> last = engine::UIFontLinks::Resolve(mFont);
  _face.Reset(last);
  // What the font's shader asks for, read again only when its material changes.
  if (font.material() != _shaderFlagsFor) {
    _shaderFlagsFor = font.material();
    _packedShader = ShaderNameHas(font, "Packed");
    premultipliedShader_ = ShaderNameHas(font, "Premultiplied");
  }
  // A packed shader switches off both the gradient and the shadow or outline effects below.
  const bool packed = _packedShader;
  TextSettings s;
  s.face = &_face;
  // The sign is dropped and zero raised to 1: -20 lays out as 20.
  s.fontSize = std::max(std::abs(mFontSize), 1);
  // The face already scales glyphs from the font's size to fontSize, so only
  // the extra scale is left for the layout.
  s.fontScale = mScale;
  s.fontStyle = mFontStyle;
  s.gradient = mApplyGradient && !packed;
  s.gradientTop = mGradientTop;
  s.gradientBottom = mGradientBottom;
  s.encoding = mEncoding;
  s.premultiply = mPremultiply;
  s.symbolStyle = mSymbols;
  s.maxLines = mMaxLineCount;
  s.spacingX = effectiveSpacingX();
  s.spacingY = effectiveSpacingY();
  s.tint = mColor;
  // Automatic has to mean centred here because AlignmentOffset treats it so too.
  s.alignment = mAlignment == TextAlignment::Automatic ? TextAlignment::Center : mAlignment;

  // The draw region holds fractions of the label's box: x 0.25 to z 0.75 of a width of 200 leaves
  // 100 for the text.
  const float fx = mDrawRegion.z - mDrawRegion.x, fy = mDrawRegion.w - mDrawRegion.y;
  float regionW = float(mWidth) * fx, regionH = float(mHeight) * fy;
  if (fx != 1) regionW = std::round(regionW);
  if (fy != 1) regionH = std::round(regionH);
  s.regionWidth = mOverflow == Overflow::ResizeFreely ? TextSettings::UNBOUNDED : regionW;
  s.regionHeight =
      mOverflow == Overflow::ResizeFreely || mOverflow == Overflow::ResizeHeight ? TextSettings::UNBOUNDED : regionH;
  engine::TextLayout::Print(mText, s, _output);
  if (mOverflow == Overflow::ResizeFreely) {
    mCalculatedSize = _output.printedSize;
    float w = std::round(mCalculatedSize.x), h = std::round(mCalculatedSize.y);
    // The text fills only the region's share of the box, so dividing gives the full size: 60
    // printed in half the width makes the label 120 wide.
    if (fx != 1) w /= fx;
    if (fy != 1) h /= fy;
    // Even sizes keep the half used for centring whole: 55 becomes 56, and half is 28.
    const int newW = EvenSize(w), newH = EvenSize(h);
    if (newW != mWidth) mWidth = newW;
    if (newH != mHeight) mHeight = newH;
  }

  // The bottom of the text at the origin (halves round to even), then the
  // box centred for centred text; one pass when there is no effect between.
  const engine::Vector2 bottom{0, std::rint(mCalculatedSize.y)};
  const bool effects = !packed && mEffectStyle != engine::TextEffect::None;
  // Taken after the resize above, because it depends on the new width and height.
  const engine::Vector2 centre = AlignmentOffset();
  if (!effects) return {bottom.x + centre.x, bottom.y + centre.y};
  // With an effect the glyphs move to their base position first, and the caller then shifts glyphs
  // and effect together by the centre offset.
  _output.glyphs.ApplyOffset(0, bottom);
  {
    engine::Color color = mEffectColor;
    // Colour is multiplied by its alpha to match the shader: (1, 0.5, 0, 0.5) becomes (0.5, 0.25,
    // 0, 0.5).
    if (premultipliedShader_) color = {color.r * color.a, color.g * color.a, color.b * color.a, color.a};
    _output.glyphs.ApplyEffect(mEffectStyle, mEffectDistance, color, 0, _output.glyphs.size());
  }
  return centre;
}

void UILabelHUD::ApplyShadow(size_t start, size_t end, float x, float y) {
  // An end beyond the output is cut back to its size, and an empty or reversed range does nothing.
  end = std::min(end, _output.glyphs.size());
  if (start >= end) return;
  _output.glyphs.ApplyShadow(start, end, x, y, mEffectColor);
}

// Centred text moves back by half the box, so 120 by 30 gives (-60, -15); other alignments stay
// where they are.
engine::Vector2 UILabelHUD::AlignmentOffset() const {
  if (mAlignment == TextAlignment::Automatic || mAlignment == TextAlignment::Center) {
    return {-float(mWidth) / 2, -float(mHeight) / 2};
  }
  return {};
}

// GenerateMesh adds this same offset in its own vertex pass, so calling this on its output would
// shift the text twice.
void UILabelHUD::ApplyOffset(size_t start) {
  if (start >= _output.glyphs.size()) return;
  const engine::Vector2 offset = AlignmentOffset();
  if (offset.x != 0 || offset.y != 0) _output.glyphs.ApplyOffset(start, offset);
}

}  // namespace tessera
