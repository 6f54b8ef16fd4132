#pragma once
// One property value of a scene template, as a component's property setter
// receives it: JSON values (null, booleans, numbers, texts, arrays,
// objects) and three kinds of reference — an asset ({"$ref": {"bundle",
// "asset", "kind"}}, resolved when the template was loaded), a scene object
// of the same instance ({"$object": "Child/Path"}, "" for the instance's
// root) and a component of one ({"$component": {"object": "Child/Path",
// "type": "Camera"}}). Readers of the wrong kind return the fallback.
// Vectors and colours are arrays ([x, y, z]) or objects ({"x":..}).
// A TemplateValue is a view valid during the setter call only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/fwd.h>

#include "engine/math/vector.h"
#include "engine/render/asset.h"

namespace tessera::engine {

class SceneObject;
class Component;

// What references in template values resolve against (scene_template.cpp).
class TemplateContext {
 public:
  virtual ~TemplateContext() = default;
  virtual std::shared_ptr<Asset> AssetAt(const rapidjson::Value& ref) const = 0;
  virtual SceneObject* ObjectAt(std::string_view path) const = 0;
  virtual Component* ComponentAt(std::string_view path, std::string_view type) const = 0;
};

class TemplateValue {
 public:
  TemplateValue(const rapidjson::Value* value, const TemplateContext* context) : v_(value), ctx_(context) {}

  bool IsNull() const;
  bool IsBool() const;
  bool IsNumber() const;
  bool IsString() const;
  bool IsArray() const;
  bool IsObject() const;  // a plain object, not a reference
  bool IsAsset() const;
  bool IsSceneObject() const;
  bool IsComponent() const;

  bool AsBool(bool fallback = false) const;
  double AsDouble(double fallback = 0) const;
  float AsFloat(float fallback = 0) const { return float(AsDouble(fallback)); }
  int AsInt(int fallback = 0) const;
  int64_t AsInt64(int64_t fallback = 0) const;
  std::string AsString(std::string_view fallback = {}) const;
  Vector2 AsVector2(Vector2 fallback = {}) const;
  Vector3 AsVector3(Vector3 fallback = {}) const;
  Vector4 AsVector4(Vector4 fallback = {}) const;
  Color AsColor(Color fallback = Color::white()) const;
  // Three numbers are Euler angles in degrees, four a quaternion (x, y, z, w).
  Quaternion AsRotation(Quaternion fallback = {}) const;
  Rect AsRect(Rect fallback = {}) const;  // [x, y, width, height]

  // Arrays: size and elements; objects: members (a null value when absent).
  size_t size() const;
  TemplateValue operator[](size_t i) const;
  TemplateValue operator[](std::string_view key) const;
  bool Has(std::string_view key) const;
  std::vector<std::string> Keys() const;

  std::shared_ptr<Asset> AsAsset() const;
  template <class T>
  std::shared_ptr<T> AsAsset() const {
    return std::dynamic_pointer_cast<T>(AsAsset());
  }
  SceneObject* AsSceneObject() const;
  Component* AsComponent() const;

 private:
  const rapidjson::Value* Member(std::string_view key) const;
  bool Numbers(float* out, size_t n, const char* const* keys) const;

  const rapidjson::Value* v_;
  const TemplateContext* ctx_;
};

}  // namespace tessera::engine
