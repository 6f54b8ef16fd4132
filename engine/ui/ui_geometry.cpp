/*
 * Builds quads into three parallel lists and layers text effects beneath the glyphs by copying
 * vertex ranges. An entry in verts, uvs and cols belongs to the same vertex, so code that appends
 * to one list must append to the others.
 */
#include "engine/ui/ui_geometry.h"

namespace tessera::engine {

void UIGeometry::AddQuad(Vector2 v0, Vector2 v1, Vector2 uv0, Vector2 uv1, Color color) {
  verts.push_back({v0.x, v0.y, 0});
  verts.push_back({v0.x, v1.y, 0});
  verts.push_back({v1.x, v1.y, 0});
  verts.push_back({v1.x, v0.y, 0});
  uvs.push_back(uv0);
  uvs.push_back({uv0.x, uv1.y});
  uvs.push_back(uv1);
  uvs.push_back({uv1.x, uv0.y});
  cols.insert(cols.end(), 4, color);
}

void UIGeometry::ApplyOffset(size_t start, Vector2 offset) {
  for (size_t i = start; i < verts.size(); ++i) {
    verts[i].x += offset.x;
    verts[i].y += offset.y;
  }
}

void UIGeometry::ApplyShadow(size_t start, size_t end, float x, float y, Color color) {
  if (end > verts.size()) end = verts.size();
  if (start >= end) return;
  const size_t count = end - start;
  verts.reserve(verts.size() + count);
  uvs.reserve(uvs.size() + count);
  cols.reserve(cols.size() + count);
  for (size_t i = start; i < end; ++i) {
    verts.push_back(verts[i]);
    uvs.push_back(uvs[i]);
    cols.push_back(cols[i]);
    verts[i].x += x;
    verts[i].y += y;
    Color c = color;
    // A half-transparent glyph (0.5) with a shadow alpha of 0.8 gets a shadow of 0.4.
    if (cols[i].a != 1.0f) c.a *= cols[i].a;
    cols[i] = c;
  }
}

void UIGeometry::ApplyEffect(TextEffect effect, Vector2 d, Color color, size_t start, size_t end) {
  if (effect == TextEffect::None || start >= end) return;
  if (effect != TextEffect::Shadow) d = d * TEXT_OUTLINE_FACTOR;
  size_t count = end - start;
  // `end` has to be the end of the lists, since ApplyShadow appends there and start + count must
  // land on the new copy. Four vertices with Outline grow to 20, the glyphs ending up in 16-19.
  auto step = [&](float x, float y) {
    ApplyShadow(start, start + count, x, y, color);
    start += count;  // the glyphs are now the copy just appended
  };
  step(d.x, -d.y);
  if (effect == TextEffect::Shadow) return;
  step(-d.x, d.y);
  step(d.x, d.y);
  step(-d.x, -d.y);
  if (effect != TextEffect::Outline8) return;
  step(-d.x, 0);
  step(d.x, 0);
  step(0, d.y);
  step(0, -d.y);
}

const std::vector<int>& UIGeometry::QuadIndices(size_t vertexCount) {
  static std::vector<int> indices;
  const size_t quads = vertexCount / 4;
  if (indices.size() < quads * 6) {
    indices.reserve(quads * 6);
    // Continues after the quads already present; the second quad adds 4, 5, 6, 6, 7, 4. The list
    // never shrinks, so callers take only the part they need.
    for (size_t q = indices.size() / 6; q < quads; ++q) {
      const int v = static_cast<int>(q * 4);
      for (int i : {v, v + 1, v + 2, v + 2, v + 3, v}) indices.push_back(i);
    }
  }
  return indices;
}

}  // namespace tessera::engine
