/*
 * Turns a folder of source assets into bundle files and a resource configuration that lists them.
 * Builder::Run works in a fixed order over shared state: Collect reads the sources into assets_
 * and indexes them in byPath_, Convert rewrites their bytes and records cross-bundle references in
 * deps_, CheckCycles searches deps_, and Write groups the assets by bundle and saves them.
 * References can be resolved only once Collect has seen the whole tree. Output is written only in
 * Write, so bad sources found by the earlier steps leave the output folder untouched.
 */
#include "assets/bundle_builder.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <set>

#include "assets/asset_name_info.h"
#include "engine/bundle/asset_kinds.h"
#include "engine/bundle/bundle_file.h"
#include "engine/bundle/bundle_writer.h"
#include "engine/bundle/scene_template.h"
#include "engine/bundle/texture_payload.h"
#include "io/file_io.h"
#include "io/md5_hashing.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using rapidjson::Value;
namespace kind = engine::asset_kind;

constexpr std::string_view SETTINGS_FILE = "bundle.json";

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Takes the ending with its dot and ignores letter case, so ".PNG" is a texture. An empty result
// makes Collect skip the file with a warning.
std::string_view KindOfEnding(const std::string& ending) {
  static const std::map<std::string, std::string_view> kinds = {
      {".png", kind::TEXTURE},   {".jpg", kind::TEXTURE},  {".jpeg", kind::TEXTURE}, {".tga", kind::TEXTURE},
      {".txt", kind::TEXT},      {".json", kind::TEXT},    {".bytes", kind::TEXT},   {".lua", kind::TEXT},
      {".xml", kind::TEXT},      {".csv", kind::TEXT},     {".prefab", kind::TEMPLATE}, {".mat", kind::MATERIAL},
      {".shader", kind::SHADER}, {".atlas", kind::ATLAS},  {".font", kind::FONT},    {".ogg", kind::AUDIO},
      {".mp3", kind::AUDIO},     {".wav", kind::AUDIO},
  };
  auto it = kinds.find(Lower(ending));
  return it == kinds.end() ? std::string_view() : it->second;
}

bool IsJsonKind(std::string_view k) {
  return k == kind::TEMPLATE || k == kind::MATERIAL || k == kind::SHADER || k == kind::ATLAS || k == kind::FONT;
}

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The iterative flag keeps the parser from recursing once per nesting level, so deep input cannot
// exhaust the call stack while parsing. Empty input counts as a parse error, and a top-level array
// is refused because the callers look up members.
rapidjson::Document ParseJson(std::span<const uint8_t> bytes, const std::string& what) {
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseIterativeFlag>(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (doc.HasParseError()) {
    throw BundleBuildError(what + ": not JSON: " + rapidjson::GetParseError_En(doc.GetParseError()) + " at byte " +
                           std::to_string(doc.GetErrorOffset()));
  }
  if (!doc.IsObject()) throw BundleBuildError(what + ": not a JSON object");
  return doc;
}

// Texture and preload settings of one file, from the bundle.json files above it.
struct Settings {
  bool preload = false;
  engine::TextureSettings texture{engine::TextureWrapMode::Repeat, engine::FilterMode::Bilinear, false};
};

// Changes only the keys present in v, so later calls override earlier ones key by key. A preload
// or mipmaps value that is not a boolean is ignored, while an unknown wrapMode or filterMode,
// including a wrong letter case such as "clamp", throws.
void ApplySettings(const Value& v, Settings& s, const std::string& where) {
  if (!v.IsObject()) throw BundleBuildError(where + ": settings must be an object");
  if (auto it = v.FindMember("preload"); it != v.MemberEnd() && it->value.IsBool()) s.preload = it->value.GetBool();
  if (auto it = v.FindMember("mipmaps"); it != v.MemberEnd() && it->value.IsBool()) s.texture.mipmaps = it->value.GetBool();
  if (auto it = v.FindMember("wrapMode"); it != v.MemberEnd()) {
    std::string m = it->value.IsString() ? it->value.GetString() : "";
    if (m == "Repeat") s.texture.wrapMode = engine::TextureWrapMode::Repeat;
    else if (m == "Clamp") s.texture.wrapMode = engine::TextureWrapMode::Clamp;
    else if (m == "Mirror") s.texture.wrapMode = engine::TextureWrapMode::Mirror;
    else throw BundleBuildError(where + ": wrapMode must be Repeat, Clamp or Mirror");
  }
  if (auto it = v.FindMember("filterMode"); it != v.MemberEnd()) {
    std::string m = it->value.IsString() ? it->value.GetString() : "";
    if (m == "Point") s.texture.filterMode = engine::FilterMode::Point;
    else if (m == "Bilinear") s.texture.filterMode = engine::FilterMode::Bilinear;
    else if (m == "Trilinear") s.texture.filterMode = engine::FilterMode::Trilinear;
    else throw BundleBuildError(where + ": filterMode must be Point, Bilinear or Trilinear");
  }
}

// Resolves a file's settings by layering the bundle.json files from the root down to its own
// folder. Load keeps its result for each folder in docs_, null where there is no bundle.json, so
// files sharing a folder do not read it again.
class SettingsTree {
 public:
  explicit SettingsTree(fs::path root) : root_(std::move(root)) {}
  // The settings of `file` (relative to the root).
  Settings For(const fs::path& relative) {
    Settings s;
    fs::path folder;
    std::vector<fs::path> chain{fs::path()};
    // For UI/Login/LoginBg.png the chain is the root, UI and UI/Login, in that order, so the
    // nearest folder is applied last.
    for (const auto& part : relative.parent_path()) chain.push_back(chain.back() / part);
    for (const auto& dir : chain) {
      const rapidjson::Document* doc = Load(dir);
      if (!doc) continue;
      std::string where = (dir / SETTINGS_FILE).generic_string();
      ApplySettings(*doc, s, where);
      if (auto files = doc->FindMember("files"); files != doc->MemberEnd() && files->value.IsObject()) {
        // Per-file entries name files of that folder only.
        if (dir == relative.parent_path()) {
          if (auto f = files->value.FindMember(relative.filename().string().c_str()); f != files->value.MemberEnd()) {
            // Runs after the folder's own settings, and this folder is the last in the chain, so
            // the per-file entry wins.
            ApplySettings(f->value, s, where);
          }
        }
      }
    }
    return s;
  }

 private:
  const rapidjson::Document* Load(const fs::path& dir) {
    auto [it, fresh] = docs_.try_emplace(dir.generic_string());
    if (fresh) {
      fs::path file = root_ / dir / SETTINGS_FILE;
      if (fs::is_regular_file(file)) {
        auto bytes = ReadAll(file);
        it->second = std::make_unique<rapidjson::Document>(ParseJson(bytes, (dir / SETTINGS_FILE).generic_string()));
      }
    }
    return it->second.get();
  }
  fs::path root_;
  std::map<std::string, std::unique_ptr<rapidjson::Document>> docs_;
};

struct SourceAsset {
  std::string path;    // asset path
  std::string bundle;  // bundle name
  std::string inside;  // path inside the group
  std::string stem;    // asset name in the bundle
  std::string kind;
  std::vector<uint8_t> bytes;
  Settings settings;
};

class Builder {
 public:
  explicit Builder(const BundleBuildOptions& o) : options_(o) {}

  BundleBuildReport Run() {
    Collect();
    for (auto& asset : assets_) Convert(asset);
    CheckCycles();
    Write();
    return std::move(report_);
  }

 private:
  void Collect() {
    if (!fs::is_directory(options_.source)) throw BundleBuildError(options_.source.string() + ": not a folder");
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(options_.source)) {
      if (e.is_regular_file()) files.push_back(fs::relative(e.path(), options_.source));
    }
    // Directory iteration has no specified order; sorting keeps the order of assets and warnings
    // the same from run to run.
    std::sort(files.begin(), files.end());
    SettingsTree settings(options_.source);
    for (const auto& rel : files) {
      std::string path = rel.generic_string();
      if (rel.filename() == SETTINGS_FILE) continue;
      if (path.find('/') == std::string::npos) {
        report_.warnings.push_back(path + ": not inside a resource group folder, skipped");
        continue;
      }
      std::string_view k = KindOfEnding(rel.extension().string());
      if (k.empty()) {
        report_.warnings.push_back(path + ": unknown kind of file, skipped");
        continue;
      }
      const AssetNameInfo* info = nullptr;
      try {
        // The path has a slash past its first character here, so the result is not the empty
        // record and both names can be dereferenced below.
        info = &AssetNameInfo::ParseAssetPath(path);
      } catch (const std::invalid_argument& e) {
        throw BundleBuildError(path + ": " + e.what());
      }
      SourceAsset a;
      a.path = path;
      a.bundle = *info->bundleName;
      a.inside = *info->assetName;
      a.stem = rel.stem().string();
      a.kind = std::string(k);
      a.bytes = ReadAll(options_.source / rel);
      a.settings = settings.For(rel);
      byPath_[a.path] = assets_.size();
      assets_.push_back(std::move(a));
    }
    // Two assets of one kind and name in one bundle could not be told apart.
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    for (const auto& a : assets_) {
      // UI/A/Icon.png and UI/B/Icon.png both give bundle ui/icon, the texture kind and the name
      // Icon, so the second throws; Icon.png beside Icon.atlas passes because the kinds differ.
      if (!seen.emplace(a.bundle, a.kind, a.stem).second) {
        throw BundleBuildError(a.path + ": another " + a.kind + " named " + a.stem + " is already in bundle " + a.bundle);
      }
    }
  }

  // {"$ref": {...}} for the asset at `target`, seen from `from`.
  void MakeRef(Value& v, const SourceAsset& from, const std::string& target, rapidjson::Document::AllocatorType& alloc) {
    // The lookup is by exact asset path, so a reference must match the source's letter case, even
    // in the group name.
    auto it = byPath_.find(target);
    if (it == byPath_.end()) throw BundleBuildError(from.path + ": refers to " + target + ", which is not among the sources");
    const SourceAsset& to = assets_[it->second];
    Value ref(rapidjson::kObjectType);
    ref.AddMember("bundle", Value(to.bundle == from.bundle ? "" : to.bundle.c_str(), alloc), alloc);
    ref.AddMember("asset", Value(to.stem.c_str(), alloc), alloc);
    ref.AddMember("kind", Value(to.kind.c_str(), alloc), alloc);
    v.SetObject();
    v.AddMember("$ref", ref, alloc);
    // A reference within one bundle adds no dependency; recording one would make the bundle depend
    // on itself, which CheckCycles reports as a cycle. Repeated references to another bundle are
    // recorded once.
    if (to.bundle != from.bundle) {
      auto& deps = deps_[from.bundle];
      if (std::find(deps.begin(), deps.end(), to.bundle) == deps.end()) deps.push_back(to.bundle);
    }
  }

  void Convert(SourceAsset& a) {
    // Creates the entry even for a bundle that refers to nothing outside itself, so CheckCycles
    // finds every bundle in deps_ and adds no keys while iterating over it.
    deps_[a.bundle];
    if (a.kind == kind::TEXTURE) {
      // Decoding only checks the picture; the payload is made from the settings and the original
      // encoded bytes, not from decoded pixels.
      if (auto image = engine::DecodeImage(a.bytes); !image.ok()) throw BundleBuildError(a.path + ": " + image.error);
      a.bytes = engine::EncodeTexturePayload(a.settings.texture, a.bytes);
      return;
    }
    if (!IsJsonKind(a.kind)) return;
    rapidjson::Document doc = ParseJson(a.bytes, a.path);
    auto& alloc = doc.GetAllocator();
    // An atlas without a picture named takes the picture of its own name.
    if (a.kind == kind::ATLAS && !doc.HasMember("texture")) {
      // Done before the walk below, because adding a member can move the object's members and
      // would leave pointers on the stack dangling. At most one of these siblings exists, since
      // Collect refuses two textures of one name in a bundle, so the order of endings does not
      // matter.
      for (const char* ending : {".png", ".jpg", ".jpeg", ".tga"}) {
        std::string sibling = a.path.substr(0, a.path.rfind('.')) + ending;
        if (byPath_.contains(sibling)) {
          Value ref;
          MakeRef(ref, a, sibling, alloc);
          doc.AddMember("texture", ref, alloc);
          break;
        }
      }
    }
    // Pointers on the stack stay valid because MakeRef rewrites only the value just popped, whose
    // members have not been pushed.
    std::vector<Value*> stack{&doc};
    while (!stack.empty()) {
      Value* v = stack.back();
      stack.pop_back();
      if (v->IsObject()) {
        // An object counts as a reference only when $asset is its single member; with other
        // members beside it, it is walked as ordinary data and an asset path there stays as it is.
        if (v->MemberCount() == 1 && v->MemberBegin()->name == "$asset") {
          const Value& target = v->MemberBegin()->value;
          if (!target.IsString()) throw BundleBuildError(a.path + ": $asset must be an asset path");
          MakeRef(*v, a, target.GetString(), alloc);
          continue;
        }
        for (auto it = v->MemberBegin(); it != v->MemberEnd(); ++it) stack.push_back(&it->value);
      } else if (v->IsArray()) {
        for (auto& e : v->GetArray()) stack.push_back(&e);
      }
    }
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    doc.Accept(writer);
    a.bytes.assign(out.GetString(), out.GetString() + out.GetSize());
    if (a.kind == kind::TEMPLATE) {
      if (auto t = engine::SceneTemplate::Parse(a.bytes, nullptr); !t) throw BundleBuildError(a.path + ": " + t.error());
    }
  }

  void CheckCycles() {
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::vector<std::string> path;
    // Depth-first search over deps_. Meeting a bundle already on the current path closes a cycle:
    // with the path c, a, b and a dependency of b on a, the message starts at the first a and
    // reads "a -> b -> a". State 2 keeps a bundle shared by several others from being walked
    // again.
    std::function<void(const std::string&)> visit = [&](const std::string& b) {
      int& s = state[b];
      if (s == 2) return;
      path.push_back(b);
      if (s == 1) {
        std::string text;
        for (size_t i = std::find(path.begin(), path.end(), b) - path.begin(); i < path.size(); ++i) {
          text += (text.empty() ? "" : " -> ") + path[i];
        }
        throw BundleBuildError("dependency cycle: " + text);
      }
      s = 1;
      for (const auto& d : deps_[b]) visit(d);
      s = 2;
      path.pop_back();
    };
    for (const auto& [bundle, deps] : deps_) visit(bundle);
  }

  void Write() {
    std::map<std::string, std::vector<const SourceAsset*>> bundles;
    for (const auto& a : assets_) bundles[a.bundle].push_back(&a);
    ResConfig& config = report_.config;
    config.Version = options_.version;
    config.BuildTime = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    size_t done = 0;
    for (const auto& [name, members] : bundles) {
      engine::BundleWriter writer(name);
      BuiltBundle built;
      built.bundleName = name;
      for (const SourceAsset* a : members) {
        writer.AddAsset(a->stem, a->inside, a->kind, a->bytes);
        built.assets.push_back(a->path);
        built.preload |= a->settings.preload;
      }
      built.dependencies = deps_[name];
      for (const auto& d : built.dependencies) writer.AddDependency(d);
      // Assets and dependencies must be added before this call; the CRC, MD5 and size below are
      // taken over the finished file bytes.
      std::vector<uint8_t> bytes = writer.Build();
      built.crc = engine::BundleCrc32(bytes);
      built.size = int64_t(bytes.size());
      ResInfo info;
      info.bundleName = name;
      info.CRC = built.crc;
      info.MD5 = MD5Hashing::HashBytes(bytes);
      info.size = built.size;
      info.remoteZipType = CompressType::Raw;
      info.isPackageRes = options_.packageResources;
      info.preload = built.preload;
      for (const auto& d : built.dependencies) info.Dependencies.emplace_back(d);
      // GetABPath is asked only after bundleName and CRC are set, as the file name is made from
      // both. The first character is dropped because a right-hand path starting with a slash would
      // make operator/ discard the output folder.
      built.file = options_.output / info.GetABPath("").substr(1);
      ReplaceFileBytes(built.file, bytes);
      config.TotalFileSize += built.size;
      config.Manifest.Add(std::move(info));
      report_.bundles.push_back(std::move(built));
      if (options_.progress) options_.progress(++done, bundles.size(), name);
    }
    // Saved last, so a build that throws on a bundle does not reach the configuration file.
    config.SaveFile(options_.output / "resConfig.jz", true);
  }

  const BundleBuildOptions& options_;
  std::vector<SourceAsset> assets_;
  std::map<std::string, size_t> byPath_;
  std::map<std::string, std::vector<std::string>> deps_;
  BundleBuildReport report_;
};

}  // namespace

BundleBuildReport BuildBundles(const BundleBuildOptions& options) { return Builder(options).Run(); }

}  // namespace tessera
