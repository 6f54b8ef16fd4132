#pragma once
// Reading the reference objects of packed asset JSON (internal to the
// bundle library): {"$ref": {"bundle": "...", "asset": "...", "kind": "..."}},
// {"$object": "path"} and {"$component": {"object": "path", "type": "T"}}.

#include <optional>

#include <rapidjson/document.h>

#include "engine/bundle/asset_bundle.h"

namespace tessera::engine::json_refs {

inline const rapidjson::Value* Only(const rapidjson::Value& v, const char* key) {
  if (!v.IsObject() || v.MemberCount() != 1) return nullptr;
  auto it = v.MemberBegin();
  return it->name == key ? &it->value : nullptr;
}

inline bool IsAssetRef(const rapidjson::Value& v) { return Only(v, "$ref") != nullptr; }
inline bool IsObjectRef(const rapidjson::Value& v) { return Only(v, "$object") != nullptr; }
inline bool IsComponentRef(const rapidjson::Value& v) { return Only(v, "$component") != nullptr; }
inline bool IsReference(const rapidjson::Value& v) { return IsAssetRef(v) || IsObjectRef(v) || IsComponentRef(v); }

inline std::string Text(const rapidjson::Value& v, const char* key) {
  if (!v.IsObject()) return {};
  auto it = v.FindMember(key);
  return it != v.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString(), it->value.GetStringLength())
                                                     : std::string();
}

inline std::optional<AssetReference> ParseAssetRef(const rapidjson::Value& v) {
  const rapidjson::Value* ref = Only(v, "$ref");
  if (!ref || !ref->IsObject()) return std::nullopt;
  AssetReference r{Text(*ref, "bundle"), Text(*ref, "asset"), Text(*ref, "kind")};
  if (r.asset.empty()) return std::nullopt;
  return r;
}

// Resolves an asset reference value through `bundle`; null without one.
inline std::shared_ptr<Asset> Resolve(const rapidjson::Value& v, AssetBundle* bundle) {
  auto ref = ParseAssetRef(v);
  if (!ref || !bundle) return nullptr;
  return bundle->ResolveReference(*ref);
}

}  // namespace tessera::engine::json_refs
