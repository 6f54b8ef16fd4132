/*
 * Reads typed values out of template JSON, answering a wrong kind with a fallback instead of an
 * error. A view borrows two pointers, the JSON value and the context that resolves references, and
 * either may be null. The vector, colour, rotation and rectangle readers share Numbers, while
 * asset, object and component readers go through the context. Indexing yields another view with
 * the same context, and a null one when nothing is there, so lookups can be chained without
 * checks: v["uv"][3].AsVector2() works even if "uv" is absent.
 */
#include "engine/bundle/template_value.h"

#include <rapidjson/document.h>

#include "engine/bundle/json_refs.h"

namespace tessera::engine {

using json_refs::IsReference;

bool TemplateValue::IsNull() const { return !v_ || v_->IsNull(); }
bool TemplateValue::IsBool() const { return v_ && v_->IsBool(); }
bool TemplateValue::IsNumber() const { return v_ && v_->IsNumber(); }
bool TemplateValue::IsString() const { return v_ && v_->IsString(); }
bool TemplateValue::IsArray() const { return v_ && v_->IsArray(); }
// Excluding references makes size, Has, Keys and member lookup treat them as empty.
bool TemplateValue::IsObject() const { return v_ && v_->IsObject() && !IsReference(*v_); }
bool TemplateValue::IsAsset() const { return v_ && json_refs::IsAssetRef(*v_); }
bool TemplateValue::IsSceneObject() const { return v_ && json_refs::IsObjectRef(*v_); }
bool TemplateValue::IsComponent() const { return v_ && json_refs::IsComponentRef(*v_); }

bool TemplateValue::AsBool(bool fallback) const {
  if (IsBool()) return v_->GetBool();
  // Any non-zero number is true. The text "true" is not converted and gives the fallback.
  if (IsNumber()) return v_->GetDouble() != 0;
  return fallback;
}

double TemplateValue::AsDouble(double fallback) const { return IsNumber() ? v_->GetDouble() : fallback; }

int TemplateValue::AsInt(int fallback) const {
  if (!IsNumber()) return fallback;
  if (v_->IsInt()) return v_->GetInt();
  if (v_->IsUint()) return int(v_->GetUint());  // masks like 4294967295 read as -1
  // Fractions and larger numbers end here: 2.9 is cut to 2, while 4294967296 is out of range and
  // gives the fallback.
  double d = v_->GetDouble();
  return d >= -2147483648.0 && d <= 2147483647.0 ? int(d) : fallback;
}

int64_t TemplateValue::AsInt64(int64_t fallback) const {
  if (!IsNumber()) return fallback;
  if (v_->IsInt64()) return v_->GetInt64();
  double d = v_->GetDouble();
  // The bounds lie just inside the 64-bit range of about 9.22e18, so the cast cannot overflow.
  return d >= -9.2e18 && d <= 9.2e18 ? int64_t(d) : fallback;
}

std::string TemplateValue::AsString(std::string_view fallback) const {
  return IsString() ? std::string(v_->GetString(), v_->GetStringLength()) : std::string(fallback);
}

// On failure out may be partly written, so callers must drop it or have prepared for that. Longer
// arrays are accepted and their extra elements ignored; objects need all n keys, and keys must
// hold at least n names.
bool TemplateValue::Numbers(float* out, size_t n, const char* const* keys) const {
  if (!v_) return false;
  if (v_->IsArray()) {
    if (v_->Size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
      const auto& e = (*v_)[rapidjson::SizeType(i)];
      if (!e.IsNumber()) return false;
      out[i] = float(e.GetDouble());
    }
    return true;
  }
  if (v_->IsObject()) {
    for (size_t i = 0; i < n; ++i) {
      auto it = v_->FindMember(keys[i]);
      if (it == v_->MemberEnd() || !it->value.IsNumber()) return false;
      out[i] = float(it->value.GetDouble());
    }
    return true;
  }
  return false;
}

namespace {
const char* const XYZW[] = {"x", "y", "z", "w"};
const char* const RGBA[] = {"r", "g", "b", "a"};
const char* const RECT[] = {"x", "y", "width", "height"};
}  // namespace

Vector2 TemplateValue::AsVector2(Vector2 fallback) const {
  float f[2];
  return Numbers(f, 2, XYZW) ? Vector2{f[0], f[1]} : fallback;
}

Vector3 TemplateValue::AsVector3(Vector3 fallback) const {
  float f[3];
  return Numbers(f, 3, XYZW) ? Vector3{f[0], f[1], f[2]} : fallback;
}

Vector4 TemplateValue::AsVector4(Vector4 fallback) const {
  float f[4];
  return Numbers(f, 4, XYZW) ? Vector4{f[0], f[1], f[2], f[3]} : fallback;
}

Color TemplateValue::AsColor(Color fallback) const {
  float f[4] = {0, 0, 0, 1};
  // Four numbers are tried first, then three, with alpha keeping its preset 1. For [0.2, 0.4, 0.6]
  // the first call fails on size and the second fills red, green and blue. A non-numeric fourth
  // element also leaves alpha at 1.
  if (Numbers(f, 4, RGBA) || Numbers(f, 3, RGBA)) return {f[0], f[1], f[2], f[3]};
  return fallback;
}

Quaternion TemplateValue::AsRotation(Quaternion fallback) const {
  float f[4];
  // The quaternion forms must be tested first, because the three-number read below would accept
  // them too and take x, y and z as angles. [0, 90, 0] falls through to Euler angles.
  if (v_ && v_->IsArray() && v_->Size() == 4 && Numbers(f, 4, XYZW)) return {f[0], f[1], f[2], f[3]};
  if (v_ && v_->IsObject() && v_->HasMember("w") && Numbers(f, 4, XYZW)) return {f[0], f[1], f[2], f[3]};
  if (Numbers(f, 3, XYZW)) return Quaternion::Euler({f[0], f[1], f[2]});
  return fallback;
}

Rect TemplateValue::AsRect(Rect fallback) const {
  float f[4];
  return Numbers(f, 4, RECT) ? Rect{f[0], f[1], f[2], f[3]} : fallback;
}

size_t TemplateValue::size() const {
  if (IsArray()) return v_->Size();
  // Members are counted here, but indexing by number works on arrays alone and gives null views
  // for an object.
  if (IsObject()) return v_->MemberCount();
  return 0;
}

TemplateValue TemplateValue::operator[](size_t i) const {
  if (!IsArray() || i >= v_->Size()) return {nullptr, ctx_};
  return {&(*v_)[rapidjson::SizeType(i)], ctx_};
}

const rapidjson::Value* TemplateValue::Member(std::string_view key) const {
  if (!IsObject()) return nullptr;
  // The key is wrapped with its length and not copied, as a string_view need not end in a zero
  // byte.
  auto it = v_->FindMember(rapidjson::Value(rapidjson::StringRef(key.data(), rapidjson::SizeType(key.size()))));
  return it == v_->MemberEnd() ? nullptr : &it->value;
}

TemplateValue TemplateValue::operator[](std::string_view key) const { return {Member(key), ctx_}; }
bool TemplateValue::Has(std::string_view key) const { return Member(key) != nullptr; }

std::vector<std::string> TemplateValue::Keys() const {
  std::vector<std::string> keys;
  if (!IsObject()) return keys;
  for (auto it = v_->MemberBegin(); it != v_->MemberEnd(); ++it) {
    keys.emplace_back(it->name.GetString(), it->name.GetStringLength());
  }
  return keys;
}

std::shared_ptr<Asset> TemplateValue::AsAsset() const {
  return IsAsset() && ctx_ ? ctx_->AssetAt(*v_) : nullptr;
}

SceneObject* TemplateValue::AsSceneObject() const {
  if (!IsSceneObject() || !ctx_) return nullptr;
  // The kind test above must come first, since the result is dereferenced without a null check.
  const auto* path = json_refs::Only(*v_, "$object");
  return path->IsString() ? ctx_->ObjectAt({path->GetString(), path->GetStringLength()}) : nullptr;
}

Component* TemplateValue::AsComponent() const {
  if (!IsComponent() || !ctx_) return nullptr;
  const auto* ref = json_refs::Only(*v_, "$component");
  return ctx_->ComponentAt(json_refs::Text(*ref, "object"), json_refs::Text(*ref, "type"));
}

}  // namespace tessera::engine
