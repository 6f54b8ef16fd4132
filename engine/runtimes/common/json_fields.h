#pragma once
// Reading members of outside JSON documents (Spine exports, Live2D models
// and motions) without trusting them: a missing member or one of the wrong
// type reads as the fallback, numbers are kept finite and within
// +-JSON_NUMBER_LIMIT, integers within int range. Parsing is iterative, so
// deep nesting cannot exhaust the stack.

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace tessera::engine::runtimes {

using JsonValue = rapidjson::Value;
inline constexpr double JSON_NUMBER_LIMIT = 1e9;

// Parses `text` into `doc`; the error message when it is not JSON.
inline std::optional<std::string> ParseJson(std::string_view text, rapidjson::Document& doc) {
  doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
  if (!doc.HasParseError()) return std::nullopt;
  return std::string("not valid JSON at offset ") + std::to_string(doc.GetErrorOffset()) + ": " +
         rapidjson::GetParseError_En(doc.GetParseError());
}

inline const JsonValue* Member(const JsonValue& object, const char* key) {
  if (!object.IsObject()) return nullptr;
  auto it = object.FindMember(key);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

inline const JsonValue* ArrayMember(const JsonValue& object, const char* key) {
  const JsonValue* v = Member(object, key);
  return v && v->IsArray() ? v : nullptr;
}

inline const JsonValue* ObjectMember(const JsonValue& object, const char* key) {
  const JsonValue* v = Member(object, key);
  return v && v->IsObject() ? v : nullptr;
}

inline double ClampNumber(double value) {
  if (std::isnan(value)) return 0;
  return std::clamp(value, -JSON_NUMBER_LIMIT, JSON_NUMBER_LIMIT);
}

inline float AsFloat(const JsonValue& value, float fallback) {
  return value.IsNumber() ? static_cast<float>(ClampNumber(value.GetDouble())) : fallback;
}

inline float Float(const JsonValue& object, const char* key, float fallback = 0) {
  const JsonValue* v = Member(object, key);
  return v ? AsFloat(*v, fallback) : fallback;
}

inline int Int(const JsonValue& object, const char* key, int fallback = 0) {
  const JsonValue* v = Member(object, key);
  if (!v || !v->IsNumber()) return fallback;
  if (v->IsInt()) return v->GetInt();
  double d = std::clamp(ClampNumber(v->GetDouble()), double(std::numeric_limits<int>::min()),
                        double(std::numeric_limits<int>::max()));
  return static_cast<int>(d);
}

inline bool Bool(const JsonValue& object, const char* key, bool fallback = false) {
  const JsonValue* v = Member(object, key);
  return v && v->IsBool() ? v->GetBool() : fallback;
}

inline std::string_view AsString(const JsonValue& value, std::string_view fallback = {}) {
  return value.IsString() ? std::string_view(value.GetString(), value.GetStringLength()) : fallback;
}

inline std::string_view String(const JsonValue& object, const char* key, std::string_view fallback = {}) {
  const JsonValue* v = Member(object, key);
  return v ? AsString(*v, fallback) : fallback;
}

inline std::string_view Name(const JsonValue& value) { return AsString(value); }

}  // namespace tessera::engine::runtimes
