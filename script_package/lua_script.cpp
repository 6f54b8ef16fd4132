/*
 * Keeps script files as separately compressed records in a map ordered by name, and turns that map
 * into an encrypted byte stream and back. Building goes from loose files through MakeFileInfo to
 * GetPlainBytes and Encrypt; loading runs Decrypt, then ParsePlain, and only then replaces the
 * map. The compressed block passes unchanged through saving, loading and patching, so its hash can
 * stand for the content when MakePatch compares two packages. MergePatch applies such a difference
 * to a package of a lower version.
 */
#include "script_package/lua_script.h"

#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>

#include "logging/game_debug.h"
#include "script_package/package_codec.h"
#include "script_package/product_settings.h"
#include "script_package/xxtea.h"
#include "io/file_helper.h"
#include "io/file_io.h"
#include "io/md5_hashing.h"

namespace tessera {
namespace fs = std::filesystem;
namespace {

constexpr size_t WRITE_RESERVE = size_t(2) << 20;  // a full package is of that order
// An LZ4 block expands at most about 255 times; a record claiming more is damaged.
constexpr int64_t LZ4_MAX_RATIO = 256;

// The comparison is exact and sees only the last extension: "a.LUA" and "a.lua.txt" are both left
// out.
bool IsScriptFile(const fs::path& path) {
  auto ext = path.extension();
  return ext == ".lua" || ext == ".pb";
}

}  // namespace

// The view points into a function-local static, so it stays valid after the call.
std::span<const uint8_t> LuaScript::LUA_KEY() {
  const std::string& key = BuiltInProductSettings().luaKey;
  return {reinterpret_cast<const uint8_t*>(key.data()), key.size()};
}

LuaScript::LuaScript(std::vector<uint8_t> key) : key_(std::move(key)) {}

// The key is copied out first because the record, name included, is moved in the same call.
void LuaScript::Put(LuaFileInfo info) {
  std::string name = info.name;
  fileDict_.insert_or_assign(std::move(name), std::move(info));
}

LuaFileInfo LuaScript::MakeFileInfo(std::string name, std::span<const uint8_t> content) {
  // The LZ4 calls take int sizes; this limit keeps the casts below in range.
  if (content.size() > size_t(LZ4_MAX_INPUT_SIZE)) {
    throw ScriptPackageError("script package: " + name + " is too large for one LZ4 block");
  }
  // Worst-case size, since incompressible data grows: 1000 bytes need room for 1000 + 1000/255 +
  // 16 = 1019.
  std::vector<uint8_t> block(size_t(LZ4_compressBound(int(content.size()))));
  int n = LZ4_compress_HC(reinterpret_cast<const char*>(content.data()), reinterpret_cast<char*>(block.data()),
                          int(content.size()), int(block.size()), LZ4HC_CLEVEL_DEFAULT);
  if (n <= 0) throw ScriptPackageError("script package: cannot compress " + name);
  // Cut to the real length before hashing, or the unused tail would become part of the hash and
  // the record.
  block.resize(size_t(n));
  LuaFileInfo info;
  info.name = std::move(name);
  info.hash = MD5Hashing::HashBytes(block);
  info.uncompressLength = int32_t(content.size());
  info.compressData = std::move(block);
  return info;
}

std::optional<std::vector<uint8_t>> LuaScript::Load(std::string_view name) const {
  auto it = fileDict_.find(name);
  if (it == fileDict_.end()) return std::nullopt;
  const LuaFileInfo& info = it->second;
  // A negative length would turn into a huge size_t, so it is raised to 0 before allocating.
  std::vector<uint8_t> out(size_t(std::max(info.uncompressLength, 0)));
  int n = LZ4_decompress_safe(reinterpret_cast<const char*>(info.compressData.data()), reinterpret_cast<char*>(out.data()),
                              int(info.compressData.size()), int(out.size()));
  // LZ4 returns a negative number for a damaged block and the decoded size otherwise, so one
  // comparison catches both damage and a block that is too short. A deletion marker has no block
  // at all and fails here too, while an empty file decodes to 0 bytes and passes.
  if (n != info.uncompressLength) {
    throw ScriptPackageError("script package: " + info.name + " does not decode to its recorded " +
                             std::to_string(info.uncompressLength) + " bytes");
  }
  return out;
}

// ------------------------------------------------------------ file form

std::vector<uint8_t> LuaScript::GetPlainBytes(int32_t version) const {
  // The header takes 8 bytes. A record named "a.lua" adds 1 + 5 for the name, 1 + 32 for the hash
  // and 4 + 4 for the lengths, 47 bytes before its block. ParsePlain reads the fields in this same
  // order, so the two must change together.
  std::vector<uint8_t> out;
  out.reserve(WRITE_RESERVE);
  package_codec::PutInt32(out, version);
  package_codec::PutInt32(out, int32_t(fileDict_.size()));
  for (const auto& [name, info] : fileDict_) {  // ascending byte order of name
    package_codec::PutString(out, name);
    package_codec::PutString(out, info.hash);
    package_codec::PutInt32(out, info.uncompressLength);
    package_codec::PutInt32(out, int32_t(info.compressData.size()));
    out.insert(out.end(), info.compressData.begin(), info.compressData.end());
  }
  return out;
}

std::optional<LuaScript::Parsed> LuaScript::ParsePlain(std::span<const uint8_t> plain, std::string& error) {
  package_codec::Reader reader(plain);
  Parsed parsed;
  int32_t count = 0;
  // Joins the place with the reader's own message, if it has one; the checks made here leave the
  // reader's error empty.
  auto fail = [&](const std::string& where) -> std::optional<Parsed> {
    error = "script package: " + where + (reader.error().empty() ? "" : ": " + reader.error());
    return std::nullopt;
  };
  if (!reader.Int32(parsed.version) || !reader.Int32(count)) return fail("header");
  // Each record takes at least 10 bytes (two empty strings and two integers).
  if (count < 0 || size_t(count) > reader.remaining() / 10) return fail("record count " + std::to_string(count) + " does not fit");
  for (int32_t i = 0; i < count; ++i) {
    LuaFileInfo info;
    int32_t compressed = 0;
    std::string where = "record " + std::to_string(i);
    if (!reader.String(info.name) || !reader.String(info.hash) || !reader.Int32(info.uncompressLength) ||
        !reader.Int32(compressed)) {
      return fail(where);
    }
    where += " (" + info.name + ")";
    if (info.uncompressLength < 0 || compressed < 0) return fail(where + ": negative length");
    // Stops a small record from making Load allocate a huge buffer: 10 compressed bytes may claim
    // at most 10 * 256 + 64 = 2624. The product is taken in 64 bits because it can overflow an
    // int32.
    if (int64_t(info.uncompressLength) > int64_t(compressed) * LZ4_MAX_RATIO + 64) {
      return fail(where + ": uncompressed length " + std::to_string(info.uncompressLength) + " cannot come from " +
                  std::to_string(compressed) + " bytes");
    }
    if (!reader.Bytes(size_t(compressed), info.compressData)) return fail(where);
    std::string name = info.name;
    // emplace refuses a name already present, so a duplicate fails the whole package instead of
    // one record silently winning.
    if (!parsed.files.emplace(std::move(name), std::move(info)).second) return fail(where + ": repeated name");
  }
  return parsed;
}

void LuaScript::LoadFrom(std::span<const uint8_t> encryptData) {
  auto plain = Decrypt(encryptData, key_);
  if (!plain) throw ScriptPackageError("script package: does not decrypt (wrong key or damaged file)");
  std::string error;
  auto parsed = ParsePlain(*plain, error);
  if (!parsed) throw ScriptPackageError(error);
  // Nothing in the object changes before this point, which is what keeps the old content when
  // decryption or parsing fails.
  scriptVersion = parsed->version;
  fileDict_ = std::move(parsed->files);
}

void LuaScript::LoadFrom(const fs::path& path) {
  if (!FileHelper::IsExist(path)) {
    GameDebug::LogError("脚本文件不存在 " + path.string());
    return;
  }
  try {
    LoadFrom(ReadFileBytes(path));
  } catch (const std::exception& e) {
    GameDebug::LogError("加载脚本错误");
    GameDebug::LogError(e.what());
  }
}

std::unique_ptr<LuaScript> LuaScript::CreataFrom(const fs::path& path) {
  if (!FileHelper::IsExist(path)) return nullptr;
  std::vector<uint8_t> bytes;
  // Only the read is guarded. LoadFrom runs after the try block, so a malformed package reaches
  // the caller as an exception, not as a null pointer.
  try {
    bytes = ReadFileBytes(path);
  } catch (const FileError&) {
    return nullptr;
  }
  auto script = std::make_unique<LuaScript>();
  script->LoadFrom(std::span<const uint8_t>(bytes));
  return script;
}

void LuaScript::LoadFromDir(const fs::path& luaDir, const std::function<void(size_t, size_t)>& progress) {
  // The paths are collected first so that progress knows the total from its first call: three
  // files report 1/3, 2/3, 3/3.
  std::vector<fs::path> sources;
  for (const auto& item : fs::recursive_directory_iterator(luaDir)) {
    if (item.is_regular_file() && IsScriptFile(item.path())) sources.push_back(item.path());
  }
  // Filled aside and moved in at the end, so an exception midway leaves the old content.
  // scriptVersion is not touched; the caller sets it or passes a version when saving.
  FileDict files;
  for (size_t i = 0; i < sources.size(); ++i) {
    std::string name = sources[i].lexically_relative(luaDir).generic_string();
    // Where a backslash is an ordinary file name character, generic_string keeps it, so it is
    // replaced here.
    std::replace(name.begin(), name.end(), '\\', '/');
    LuaFileInfo info = MakeFileInfo(name, ReadFileBytes(sources[i]));
    files.insert_or_assign(std::move(name), std::move(info));
    if (progress) progress(i + 1, sources.size());
  }
  fileDict_ = std::move(files);
}

std::vector<uint8_t> LuaScript::GetEncryptByte(std::optional<int32_t> version) const {
  return Encrypt(GetPlainBytes(version.value_or(scriptVersion)), key_);
}

std::vector<uint8_t> LuaScript::SaveToFile(const fs::path& path, std::optional<int32_t> version) const {
  auto bytes = GetEncryptByte(version);
  FileHelper::WriteAllBytes(path, bytes);
  return bytes;
}

std::vector<uint8_t> LuaScript::Encrypt(std::span<const uint8_t> data, std::span<const uint8_t> key) {
  return XXTEA::Encrypt(data, key);
}

std::optional<std::vector<uint8_t>> LuaScript::Decrypt(std::span<const uint8_t> data, std::span<const uint8_t> key) {
  return XXTEA::Decrypt(data, key);
}

// ------------------------------------------------------------ patches

LuaScript LuaScript::MakePatch(const LuaScript& oldZip, const LuaScript& newZip) {
  // The patch takes its key from the new package, so that key is needed to read the saved patch.
  LuaScript patch(newZip.key_);
  patch.scriptVersion = newZip.scriptVersion;
  for (const auto& [name, info] : newZip.fileDict_) {
    auto old = oldZip.fileDict_.find(name);
    // Only the hashes are compared. With old {a, b} and new {a changed, c}, this loop adds a and
    // c, and the next one adds a marker for b.
    if (old == oldZip.fileDict_.end() || old->second.hash != info.hash) patch.fileDict_.emplace(name, info);
  }
  for (const auto& [name, info] : oldZip.fileDict_) {
    if (!newZip.fileDict_.contains(name)) patch.fileDict_.emplace(name, LuaFileInfo::DeletionMarker(name));
  }
  return patch;
}

void LuaScript::MergePatch(const LuaScript& patch) {
  // An equal version is refused as well: 5 accepts a patch of 6, but not of 5. This also stops a
  // package from being merged into itself, so the loop below never changes the map it walks.
  if (scriptVersion >= patch.scriptVersion) {
    GameDebug::LogError("Script Merge Error! ScriptVersion=" + std::to_string(scriptVersion) +
                        " PatchVersion=" + std::to_string(patch.scriptVersion));
    return;
  }
  scriptVersion = patch.scriptVersion;
  std::string report = "合并补丁 version=" + std::to_string(scriptVersion) + "\n";
  for (const auto& [name, info] : patch.fileDict_) {
    // A replaced record is reported with "+" just like a new one. A marker for a name that is not
    // present changes nothing and leaves no line.
    if (!info.IsDeletionMarker()) {
      fileDict_.insert_or_assign(name, info);
      report += "+" + name + " size=" + std::to_string(info.uncompressLength) + "\n";
    } else if (fileDict_.erase(name) > 0) {
      report += "-" + name + "\n";
    }
  }
  GameDebug::Log(report);
}

}  // namespace tessera
