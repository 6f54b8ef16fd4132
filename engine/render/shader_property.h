#pragma once
// One named shader property value: what materials store and shaders declare
// as defaults. Floats and ints read as each other; colours and vectors read
// as each other (r,g,b,a = x,y,z,w).

#include <memory>

#include "engine/math/vector.h"

namespace tessera::engine {

class Texture;

enum class ShaderPropertyType { Float, Int, Color, Vector, Texture };

struct ShaderPropertyValue {
  ShaderPropertyType type = ShaderPropertyType::Float;
  float number = 0;  // Float and Int
  Vector4 vector;    // Color and Vector
  std::shared_ptr<Texture> texture;
  Vector2 offset;           // texture placement
  Vector2 scale{1, 1};

  static ShaderPropertyValue Float(float f) { return {ShaderPropertyType::Float, f}; }
  static ShaderPropertyValue Int(int i) { return {ShaderPropertyType::Int, float(i)}; }
  static ShaderPropertyValue OfColor(Color c) { return {ShaderPropertyType::Color, 0, {c.r, c.g, c.b, c.a}}; }
  static ShaderPropertyValue OfVector(Vector4 v) { return {ShaderPropertyType::Vector, 0, v}; }
  static ShaderPropertyValue OfTexture(std::shared_ptr<Texture> t) {
    ShaderPropertyValue v{ShaderPropertyType::Texture};
    v.texture = std::move(t);
    return v;
  }
  Color AsColor() const { return {vector.x, vector.y, vector.z, vector.w}; }
};

}  // namespace tessera::engine
