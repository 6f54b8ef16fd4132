#pragma once
// Triangles filling a simple polygon given by its outline, for drawing
// outlines as filled shapes. Ear clipping, so concave outlines keep their
// notches; either winding. An outline that is not simple (its sides cross)
// or has fewer than three corners yields a fan from its first corner, or
// nothing, rather than failing.

#include <span>
#include <vector>

#include "engine/math/vector.h"

namespace tessera::player {

// Indices into `outline`, three per triangle.
std::vector<int> TriangulateOutline(std::span<const engine::Vector2> outline);

}  // namespace tessera::player
