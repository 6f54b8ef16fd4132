#pragma once
// JSON records by member name, through RapidJSON. A record lists its members
// once, inside the struct:
//
//   struct ResInfo {
//     std::string name;
//     uint32_t crc = 0;
//     std::vector<std::string> dependencies;
//     TESSERA_JSON_FIELDS(name, crc, dependencies)
//   };
//
// (or, when a key cannot be a member name, by hand:
//   template <class Self, class V> static void JsonFields(Self& self, V& v) { v("key", self.member); })
//
// Reading: members absent from the JSON, or null there, keep their
// defaults; unknown JSON members are ignored; a member of the wrong kind
// (or an integer out of range) is an error naming the member's path.
// Supported: bool, integers, floating point, std::string, enums (as their
// integer), std::vector, std::map / std::unordered_map with string keys,
// std::optional (null when empty) and records. Text is UTF-8.

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#define TESSERA_JSON_PARENS ()
#define TESSERA_JSON_EXPAND(...) TESSERA_JSON_EXPAND3(TESSERA_JSON_EXPAND3(TESSERA_JSON_EXPAND3(__VA_ARGS__)))
#define TESSERA_JSON_EXPAND3(...) TESSERA_JSON_EXPAND2(TESSERA_JSON_EXPAND2(TESSERA_JSON_EXPAND2(__VA_ARGS__)))
#define TESSERA_JSON_EXPAND2(...) TESSERA_JSON_EXPAND1(TESSERA_JSON_EXPAND1(TESSERA_JSON_EXPAND1(__VA_ARGS__)))
#define TESSERA_JSON_EXPAND1(...) __VA_ARGS__
#define TESSERA_JSON_FOR_EACH(macro, ...) __VA_OPT__(TESSERA_JSON_EXPAND(TESSERA_JSON_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define TESSERA_JSON_FOR_EACH_STEP(macro, first, ...) \
  macro(first) __VA_OPT__(TESSERA_JSON_FOR_EACH_AGAIN TESSERA_JSON_PARENS(macro, __VA_ARGS__))
#define TESSERA_JSON_FOR_EACH_AGAIN() TESSERA_JSON_FOR_EACH_STEP
#define TESSERA_JSON_FIELD(member) visit_(#member, self_.member);

// Declares the record's JSON members: each is stored under its own name.
#define TESSERA_JSON_FIELDS(...)                       \
  template <class Self_, class Visitor_>               \
  static void JsonFields(Self_& self_, Visitor_& visit_) { \
    TESSERA_JSON_FOR_EACH(TESSERA_JSON_FIELD, __VA_ARGS__) \
  }

namespace tessera {

class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace json_detail {

struct ProbeVisitor {
  template <class M>
  void operator()(const char*, M&) {}
};

template <class T>
concept Record = requires(T& t, ProbeVisitor& v) { T::JsonFields(t, v); };

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class V, class C, class A>
struct IsMap<std::map<std::string, V, C, A>> : std::true_type {};
template <class V, class H, class E, class A>
struct IsMap<std::unordered_map<std::string, V, H, E, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

[[noreturn]] inline void Mismatch(const std::string& path, const char* expected) {
  throw JsonError("JSON member '" + path + "': expected " + expected);
}

template <class T>
void Read(const rapidjson::Value& v, T& out, const std::string& path);

template <class T>
struct RecordReader {
  const rapidjson::Value& object;
  const std::string& path;
  template <class M>
  void operator()(const char* name, M& member) {
    // (No iterator comparisons: clang's C++20 mode warns about RapidJSON's.)
    if (!object.HasMember(name)) return;
    const rapidjson::Value& value = object[name];
    if (value.IsNull()) return;
    Read(value, member, path.empty() ? std::string(name) : path + "." + name);
  }
};

template <class I>
I ReadInteger(const rapidjson::Value& v, const std::string& path) {
  if (v.IsInt64()) {
    int64_t x = v.GetInt64();
    if (std::in_range<I>(x)) return I(x);
  } else if (v.IsUint64()) {
    uint64_t x = v.GetUint64();
    if (std::in_range<I>(x)) return I(x);
  } else if (v.IsDouble()) {
    double d = v.GetDouble();
    if (std::trunc(d) == d && d >= double(std::numeric_limits<I>::min()) && d <= double(std::numeric_limits<I>::max())) {
      return I(d);
    }
  } else {
    Mismatch(path, "an integer");
  }
  throw JsonError("JSON member '" + path + "': integer out of range");
}

template <class T>
void Read(const rapidjson::Value& v, T& out, const std::string& path) {
  if constexpr (IsOptional<T>::value) {
    if (v.IsNull()) {
      out.reset();
    } else {
      typename T::value_type inner{};
      Read(v, inner, path);
      out = std::move(inner);
    }
  } else if (v.IsNull()) {
    return;  // null keeps the default
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.IsBool()) Mismatch(path, "true or false");
    out = v.GetBool();
  } else if constexpr (std::is_enum_v<T>) {
    out = T(ReadInteger<std::underlying_type_t<T>>(v, path));
  } else if constexpr (std::is_integral_v<T>) {
    out = ReadInteger<T>(v, path);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!v.IsNumber()) Mismatch(path, "a number");
    out = T(v.GetDouble());
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.IsString()) Mismatch(path, "a string");
    out.assign(v.GetString(), v.GetStringLength());
  } else if constexpr (IsVector<T>::value) {
    if (!v.IsArray()) Mismatch(path, "an array");
    out.clear();
    out.reserve(v.Size());
    for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
      typename T::value_type item{};
      Read(v[i], item, path + "[" + std::to_string(i) + "]");
      out.push_back(std::move(item));
    }
  } else if constexpr (IsMap<T>::value) {
    if (!v.IsObject()) Mismatch(path, "an object");
    out.clear();
    for (rapidjson::SizeType i = 0; i < v.MemberCount(); ++i) {
      const auto& m = *(v.MemberBegin() + i);
      std::string key(m.name.GetString(), m.name.GetStringLength());
      typename T::mapped_type item{};
      Read(m.value, item, path + "." + key);
      out[key] = std::move(item);
    }
  } else if constexpr (Record<T>) {
    if (!v.IsObject()) Mismatch(path.empty() ? "(root)" : path, "an object");
    RecordReader<T> reader{v, path};
    T::JsonFields(out, reader);
  } else {
    static_assert(Record<T>, "type has no JSON form: add TESSERA_JSON_FIELDS");
  }
}

template <class Writer, class T>
void Write(Writer& w, const T& value);

template <class Writer>
struct RecordWriter {
  Writer& w;
  template <class M>
  void operator()(const char* name, const M& member) {
    w.Key(name);
    Write(w, member);
  }
};

template <class Writer, class T>
void Write(Writer& w, const T& value) {
  if constexpr (IsOptional<T>::value) {
    if (value) {
      Write(w, *value);
    } else {
      w.Null();
    }
  } else if constexpr (std::is_same_v<T, bool>) {
    w.Bool(value);
  } else if constexpr (std::is_enum_v<T>) {
    Write(w, static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    w.Int64(int64_t(value));
  } else if constexpr (std::is_integral_v<T>) {
    w.Uint64(uint64_t(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(value)) throw JsonError("JSON cannot hold a non-finite number");
    char text[64];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;  // shortest form that reads back the same
    w.RawValue(text, size_t(end - text), rapidjson::kNumberType);
  } else if constexpr (std::is_same_v<T, std::string>) {
    w.String(value.data(), rapidjson::SizeType(value.size()));
  } else if constexpr (IsVector<T>::value) {
    w.StartArray();
    for (const auto& item : value) Write(w, item);
    w.EndArray();
  } else if constexpr (IsMap<T>::value) {
    w.StartObject();
    for (const auto& [key, item] : value) {
      w.Key(key.data(), rapidjson::SizeType(key.size()));
      Write(w, item);
    }
    w.EndObject();
  } else if constexpr (Record<T>) {
    w.StartObject();
    RecordWriter<Writer> writer{w};
    T::JsonFields(value, writer);
    w.EndObject();
  } else {
    static_assert(Record<T>, "type has no JSON form: add TESSERA_JSON_FIELDS");
  }
}

}  // namespace json_detail

class JsonHelper {
 public:
  // JSON text of `obj`; indented by four spaces when `prettyPrint`.
  template <class T>
  static std::string ToJson(const T& obj, bool prettyPrint = false) {
    rapidjson::StringBuffer buffer;
    if (prettyPrint) {
      rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
      writer.SetIndent(' ', 4);
      json_detail::Write(writer, obj);
    } else {
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      json_detail::Write(writer, obj);
    }
    return {buffer.GetString(), buffer.GetSize()};
  }

  // Parses `json` into a T; throws JsonError with the reason and position.
  template <class T>
  static T Parse(std::string_view json) {
    T out{};
    ParseInto(json, out);
    return out;
  }

  // Parses into an existing object: members absent from the JSON are left as they are.
  template <class T>
  static void ParseInto(std::string_view json, T& out) {
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError()) {
      throw JsonError(std::string("JSON parse error at offset ") + std::to_string(doc.GetErrorOffset()) + ": " +
                      rapidjson::GetParseError_En(doc.GetParseError()));
    }
    json_detail::Read(doc, out, "");
  }

  // Parse, or log the reason as an error and give nothing.
  template <class T>
  static std::optional<T> ToObject(std::string_view json) {
    try {
      return Parse<T>(json);
    } catch (const std::exception& e) {
      LogFailure(e);
      return std::nullopt;
    }
  }

 private:
  static void LogFailure(const std::exception& e);
};

}  // namespace tessera
