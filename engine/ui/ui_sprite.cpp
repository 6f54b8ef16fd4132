/*
 * Builds the quads that draw one atlas sprite into the widget's box. OnFill looks up the sprite,
 * works out its texture rectangle and then branches by type: Sliced and Tiled emit their quads and
 * return, while Simple and Filled share the padding and mirroring steps. Filled cuts the result by
 * a straight edge or by an angle, the latter put together from quarter sweeps. Positions and
 * texture coordinates are cut by the same fractions, so a partial sprite is cropped and not
 * squeezed.
 */
#include "engine/ui/ui_sprite.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/render/texture.h"

namespace tessera::engine {
namespace {

// A rectangle of the box and the matching texture rectangle.
struct Patch {
  // Edges are left, bottom, right, top. The texture pair may run backwards, which mirrors the
  // picture without touching the positions.
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;
  // The point at fractions (a, b) of the patch, and its texture coordinate.
  Vector3 At(float a, float b) const { return {x0 + (x1 - x0) * a, y0 + (y1 - y0) * b, 0}; }
  Vector2 UvAt(float a, float b) const { return {u0 + (u1 - u0) * a, v0 + (v1 - v0) * b}; }
};

void AddCorners(UIGeometry& g, const Patch& p, const Vector2 (&corners)[4], Color c) {
  for (const Vector2& k : corners) {
    g.verts.push_back(p.At(k.x, k.y));
    g.uvs.push_back(p.UvAt(k.x, k.y));
    g.cols.push_back(c);
  }
}

// The part of the quarter O + s*S + e*E (s, e in 0..1) swept from S towards
// E by fill * 90 degrees, as one quad (a triangle repeats its last corner).
void RadialQuarter(UIGeometry& g, const Patch& p, Vector2 o, Vector2 s, Vector2 e, float fill, Color c) {
  if (fill <= 0) return;
  Vector2 poly[4];  // in (s, e) coordinates
  if (fill >= 1) {
    poly[0] = {0, 0}, poly[1] = {1, 0}, poly[2] = {1, 1}, poly[3] = {0, 1};
  } else {
    // The angle is measured in (s, e) space, so on a box that isn't square a half fill still ends
    // exactly at the far corner. Fill 0.25 is 22.5 degrees, t = 0.41, and the sweep leaves through
    // the side at (1, 0.41). Fill 0.75 gives t = 2.41 and leaves through the top at (0.41, 1).
    const float t = std::tan(fill * std::numbers::pi_v<float> * 0.5f);
    poly[0] = {0, 0}, poly[1] = {1, 0};
    if (t <= 1) {
      poly[2] = poly[3] = {1, t};
    } else {
      poly[2] = {1, 1}, poly[3] = {1 / t, 1};
    }
  }
  Vector2 corners[4];
  for (int i = 0; i < 4; ++i) corners[i] = o + s * poly[i].x + e * poly[i].y;
  AddCorners(g, p, corners, c);
}

}  // namespace

void UISprite::set_atlas(std::shared_ptr<UIAtlas> atlas) { Change(atlas_, std::move(atlas)); }
void UISprite::set_spriteName(std::string name) { Change(spriteName_, std::move(name)); }
void UISprite::set_type(Type t) { Change(type_, t); }
void UISprite::set_fillDirection(FillDirection d) { Change(fillDirection_, d); }
void UISprite::set_fillAmount(float amount) { Change(fillAmount_, std::clamp(amount, 0.0f, 1.0f)); }
void UISprite::set_invert(bool invert) { Change(invert_, invert); }
void UISprite::set_flip(Flip f) { Change(flip_, f); }
void UISprite::set_fillCenter(bool fill) { Change(fillCenter_, fill); }

const UISpriteData* UISprite::GetAtlasSprite() const {
  // A sprite whose atlas is missing or destroyed yields null here, and OnFill then adds no
  // geometry.
  return atlas_ && !atlas_->IsDestroyed() ? atlas_->GetSprite(spriteName_) : nullptr;
}

std::shared_ptr<Texture> UISprite::mainTexture() const { return atlas_ ? atlas_->texture() : nullptr; }
std::shared_ptr<Material> UISprite::material() const { return atlas_ ? atlas_->spriteMaterial() : nullptr; }

void UISprite::MakePixelPerfect() {
  const UISpriteData* sprite = GetAtlasSprite();
  // Sliced and Tiled sprites are meant to cover boxes of other sizes, so they keep the size they
  // have.
  if (!sprite || type_ == Type::Sliced || type_ == Type::Tiled) return;
  // A sprite 60 wide with padding 2 + 2 and a pixel size of 0.5 becomes 32 units wide.
  const float k = atlas_->pixelSize();
  SetDimensions(static_cast<int>(std::lround(float(sprite->width + sprite->paddingLeft + sprite->paddingRight) * k)),
                static_cast<int>(std::lround(float(sprite->height + sprite->paddingTop + sprite->paddingBottom) * k)));
}

void UISprite::OnFill(UIGeometry& g) {
  const UISpriteData* sprite = GetAtlasSprite();
  // Sizes of zero would lead to divisions by zero in the tiling and padding steps below.
  if (!sprite || sprite->width <= 0 || sprite->height <= 0) return;
  const auto& picture = atlas_->texture();
  // Without a usable picture the sprite's far edge stands for the texture size, which keeps the
  // divisions valid.
  const float tw = picture && picture->width() > 0 ? float(picture->width()) : float(sprite->x + sprite->width);
  const float th = picture && picture->height() > 0 ? float(picture->height()) : float(sprite->y + sprite->height);
  const float k = atlas_->pixelSize();
  const Color c = color();
  // Read as left, bottom, right and top edges. Texture v grows upwards, so a sprite at y = 10 and
  // 20 high in a 256-high picture spans v from 226/256 to 246/256.
  const Vector4 d = drawingDimensions();

  // Texture rectangle of the sprite (rows count from the top of the picture).
  Patch outer{d.x, d.y, d.z, d.w, float(sprite->x) / tw, (th - float(sprite->y + sprite->height)) / th,
              float(sprite->x + sprite->width) / tw, (th - float(sprite->y)) / th};

  if (type_ == Type::Sliced) {
    float bl = float(sprite->borderLeft) * k, br = float(sprite->borderRight) * k;
    float bb = float(sprite->borderBottom) * k, bt = float(sprite->borderTop) * k;
    const float w = d.z - d.x, h = d.w - d.y;
    // Borders that don't fit shrink in proportion: 30 and 10 in a box 20 wide become 15 and 5, so
    // the columns never overlap.
    if (bl + br > w && bl + br > 0) bl *= w / (bl + br), br = w - bl;
    if (bb + bt > h && bb + bt > 0) bb *= h / (bb + bt), bt = h - bb;
    const float xs[4] = {d.x, d.x + bl, d.z - br, d.z};
    const float ys[4] = {d.y, d.y + bb, d.w - bt, d.w};
    // Texture borders stay in picture pixels, without the pixel size and the shrinking above; a
    // narrowed border shows its whole picture part, squeezed.
    const float us[4] = {outer.u0, outer.u0 + float(sprite->borderLeft) / tw, outer.u1 - float(sprite->borderRight) / tw,
                         outer.u1};
    const float vs[4] = {outer.v0, outer.v0 + float(sprite->borderBottom) / th, outer.v1 - float(sprite->borderTop) / th,
                         outer.v1};
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) {
        if (row == 1 && col == 1 && !fillCenter_) continue;
        // A zero border or a used-up centre leaves an empty cell, which gets no quad.
        if (xs[col + 1] <= xs[col] || ys[row + 1] <= ys[row]) continue;
        g.AddQuad({xs[col], ys[row]}, {xs[col + 1], ys[row + 1]}, {us[col], vs[row]}, {us[col + 1], vs[row + 1]}, c);
      }
    }
    return;
  }
  if (type_ == Type::Tiled) {
    const float sw = float(sprite->width) * k, sh = float(sprite->height) * k;
    int tiles = 0;
    // Tiles start at the bottom left, and MAX_TILES limits the geometry of a tiny sprite in a huge
    // box; what lies beyond the limit stays empty.
    for (float y = d.y; y < d.w && tiles < MAX_TILES; y += sh) {
      const float y1 = std::min(y + sh, d.w);
      const float v1 = outer.v0 + (outer.v1 - outer.v0) * (y1 - y) / sh;
      for (float x = d.x; x < d.z && tiles < MAX_TILES; x += sw, ++tiles) {
        const float x1 = std::min(x + sw, d.z);
        // The last tile is cropped: with tiles 32 wide in a box of 80, the third is 16 wide and
        // uses half the texture width.
        const float u1 = outer.u0 + (outer.u1 - outer.u0) * (x1 - x) / sw;
        g.AddQuad({x, y}, {x1, y1}, {outer.u0, outer.v0}, {u1, v1}, c);
      }
    }
    return;
  }

  // Simple and Filled draw inside the sprite's padding, and may be mirrored.
  const float fullW = float(sprite->width + sprite->paddingLeft + sprite->paddingRight);
  const float fullH = float(sprite->height + sprite->paddingTop + sprite->paddingBottom);
  // Padding scales with the box: a sprite 60 wide with padding 2 + 2 in a box of 128 has sx = 2
  // and is inset by 4 units on each side.
  const float sx = (d.z - d.x) / fullW, sy = (d.w - d.y) / fullH;
  Patch p = outer;
  p.x0 += float(sprite->paddingLeft) * sx, p.x1 -= float(sprite->paddingRight) * sx;
  p.y0 += float(sprite->paddingBottom) * sy, p.y1 -= float(sprite->paddingTop) * sy;
  // Only the texture coordinates swap, so a fill still grows from the same side of the box when
  // the picture is mirrored.
  if (flip_ == Flip::Horizontally || flip_ == Flip::Both) std::swap(p.u0, p.u1);
  if (flip_ == Flip::Vertically || flip_ == Flip::Both) std::swap(p.v0, p.v1);

  if (type_ == Type::Simple || fillAmount_ >= 1) {
    g.AddQuad({p.x0, p.y0}, {p.x1, p.y1}, {p.u0, p.v0}, {p.u1, p.v1}, c);
    return;
  }
  const float f = fillAmount_;
  if (f <= 0) return;
  switch (fillDirection_) {
    case FillDirection::Horizontal: {
      // With f = 0.3 the plain fill covers 0 to 0.3 from the left, and the inverted one 0.7 to 1.
      const float a0 = invert_ ? 1 - f : 0, a1 = invert_ ? 1 : f;
      const Vector3 lo = p.At(a0, 0), hi = p.At(a1, 1);
      g.AddQuad({lo.x, lo.y}, {hi.x, hi.y}, p.UvAt(a0, 0), p.UvAt(a1, 1), c);
      return;
    }
    case FillDirection::Vertical: {
      const float b0 = invert_ ? 1 - f : 0, b1 = invert_ ? 1 : f;
      const Vector3 lo = p.At(0, b0), hi = p.At(1, b1);
      g.AddQuad({lo.x, lo.y}, {hi.x, hi.y}, p.UvAt(0, b0), p.UvAt(1, b1), c);
      return;
    }
    case FillDirection::Radial90:
      // The pivot is the bottom-left corner. The plain sweep goes from the bottom edge up to the
      // left edge, the inverted one the other way.
      if (invert_) {
        RadialQuarter(g, p, {0, 0}, {0, 1}, {1, 0}, f, c);
      } else {
        RadialQuarter(g, p, {0, 0}, {1, 0}, {0, 1}, f, c);
      }
      return;
    case FillDirection::Radial180: {
      // The pivot is the middle of the bottom edge. Two quarters share the fill: at f = 0.75 the
      // first is complete (1.5 clamped to 1) and the second is half swept.
      const Vector2 o{0.5f, 0};
      const Vector2 left{-0.5f, 0}, up{0, 1}, right{0.5f, 0};
      if (invert_) {
        RadialQuarter(g, p, o, right, up, std::clamp(f * 2, 0.0f, 1.0f), c);
        RadialQuarter(g, p, o, up, left, std::clamp(f * 2 - 1, 0.0f, 1.0f), c);
      } else {
        RadialQuarter(g, p, o, left, up, std::clamp(f * 2, 0.0f, 1.0f), c);
        RadialQuarter(g, p, o, up, right, std::clamp(f * 2 - 1, 0.0f, 1.0f), c);
      }
      return;
    }
    case FillDirection::Radial360: {
      const Vector2 o{0.5f, 0.5f};
      const Vector2 up{0, 0.5f}, right{0.5f, 0}, down{0, -0.5f}, left{-0.5f, 0};
      // Starts at the top and goes clockwise, or anticlockwise when inverted. Each quarter ends
      // where the next begins, which keeps the sweep unbroken.
      const Vector2 order[5] = {up, invert_ ? left : right, down, invert_ ? right : left, up};
      for (int q = 0; q < 4; ++q) {
        // At f = 0.6 the quarters get 1, 1, 0.4 and 0, and RadialQuarter adds nothing for the
        // last.
        RadialQuarter(g, p, o, order[q], order[q + 1], std::clamp(f * 4 - float(q), 0.0f, 1.0f), c);
      }
      return;
    }
  }
}

bool UISprite::SetTemplateProperty(std::string_view name, const TemplateValue& v) {
  // Values pass through the setters, so templates get the same clamping as code; names not listed
  // here go to UIWidget.
  if (name == "atlas") set_atlas(v.AsAsset<UIAtlas>());
  else if (name == "spriteName") set_spriteName(v.AsString());
  else if (name == "type") set_type(static_cast<Type>(std::clamp(v.AsInt(), 0, 3)));
  else if (name == "fillDirection") set_fillDirection(static_cast<FillDirection>(std::clamp(v.AsInt(), 0, 4)));
  else if (name == "fillAmount") set_fillAmount(v.AsFloat(fillAmount_));
  else if (name == "invert") set_invert(v.AsBool(invert_));
  else if (name == "flip") set_flip(static_cast<Flip>(std::clamp(v.AsInt(), 0, 3)));
  else if (name == "fillCenter") set_fillCenter(v.AsBool(fillCenter_));
  else return UIWidget::SetTemplateProperty(name, v);
  return true;
}

}  // namespace tessera::engine
