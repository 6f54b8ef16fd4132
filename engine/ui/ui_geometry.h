#pragma once
// UIGeometry: the vertices a widget or a text layout produces, four per
// quad (bottom-left, top-left, top-right, bottom-right; two triangles
// 0-1-2 and 2-3-0), with texture coordinates ((0, 0) at the bottom-left of
// the picture) and colours. The lists are reused from one fill to the next.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/math/vector.h"

namespace tessera::engine {

enum class TextEffect { None, Shadow, Outline, Outline8 };

// Outline copies sit this fraction of the effect distance away.
inline constexpr float TEXT_OUTLINE_FACTOR = 0.7f;

struct UIGeometry {
  std::vector<Vector3> verts;
  std::vector<Vector2> uvs;
  std::vector<Color> cols;

  void Clear() {
    verts.clear();
    uvs.clear();
    cols.clear();
  }
  size_t size() const { return verts.size(); }
  bool empty() const { return verts.empty(); }

  // An axis-aligned quad from its bottom-left and top-right corners.
  void AddQuad(Vector2 v0, Vector2 v1, Vector2 uv0, Vector2 uv1, Color color);

  // Moves the vertices [start, size()) by `offset`.
  void ApplyOffset(size_t start, Vector2 offset);
  // One effect copy: appends an unchanged copy of the vertices [start, end)
  // and turns the originals into the copy moved by (x, y) in `color` (its
  // alpha multiplied by the vertex alpha where that is not 1). The effect
  // copy thus stays earlier in the lists and draws beneath.
  void ApplyShadow(size_t start, size_t end, float x, float y, Color color);
  // A label effect over the glyph vertices [start, end): Shadow makes one
  // copy at (dx, -dy); Outline (distance times TEXT_OUTLINE_FACTOR) three
  // more at (-dx, dy), (dx, dy), (-dx, -dy); Outline8 four more at (-dx, 0),
  // (dx, 0), (0, dy), (0, -dy). The glyphs themselves end up last.
  void ApplyEffect(TextEffect effect, Vector2 distance, Color color, size_t start, size_t end);

  // The 6-per-quad triangle index list for `vertexCount` vertices, shared and grown on demand.
  static const std::vector<int>& QuadIndices(size_t vertexCount);
};

}  // namespace tessera::engine
