#pragma once
// LuaScript: a script package in memory, a map from relative file name
// (case-sensitive, with extension) to an LZ4-compressed file record, plus
// the content's script version. Built from a folder of loose files, written
// to the encrypted file form, loaded back, diffed into a patch and merged
// with one. Each file stays compressed until Load asks for it.
//
// File form: the XXTEA encryption (with the cipher key, LUA_KEY by default)
// of, little-endian: version (int32), count (int32), then per record in
// ascending byte order of name: name and hash as 7-bit-length-prefixed
// UTF-8, uncompressed length (int32), compressed length (int32), the LZ4
// block. The same content and version always give the same bytes.
//
// Loading never trusts a length field: a package that does not decrypt to a
// well-formed record list fails as a whole (ScriptPackageError with the
// reason) and leaves the package as it was. Main thread, or one thread per
// package.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "script_package/lua_file_info.h"

namespace tessera {

class ScriptPackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class LuaScript {
 public:
  using FileDict = std::map<std::string, LuaFileInfo, std::less<>>;

  // The product's cipher key (settings/product.json, compiled in).
  static std::span<const uint8_t> LUA_KEY();

  // An empty package using `key` for its file form.
  explicit LuaScript(std::vector<uint8_t> key = {LUA_KEY().begin(), LUA_KEY().end()});

  // The decompressed content of `name`; nothing when there is no such entry.
  // A block that does not decode to its recorded length throws.
  std::optional<std::vector<uint8_t>> Load(std::string_view name) const;

  // Nothing when the file is missing or unreadable; a malformed package throws.
  static std::unique_ptr<LuaScript> CreataFrom(const std::filesystem::path& path);
  // Replaces the content with the package file at `path`. A missing file
  // logs "脚本文件不存在 <path>", an unreadable or malformed one
  // "加载脚本错误" (and the reason); the content is kept in both cases.
  void LoadFrom(const std::filesystem::path& path);
  // Replaces the content with the decrypted and parsed bytes; throws
  // ScriptPackageError (content kept) when they are not a package.
  void LoadFrom(std::span<const uint8_t> encryptData);
  // Replaces the content with every ".lua" and ".pb" file below `luaDir`;
  // `progress(done, total)` follows the files when given.
  void LoadFromDir(const std::filesystem::path& luaDir,
                   const std::function<void(size_t done, size_t total)>& progress = {});

  // The encrypted file form with `version` (default: scriptVersion) in its header.
  std::vector<uint8_t> GetEncryptByte(std::optional<int32_t> version = std::nullopt) const;
  // Writes GetEncryptByte(version) to `path` (creating its folder; throws
  // FileError) and returns the bytes.
  std::vector<uint8_t> SaveToFile(const std::filesystem::path& path, std::optional<int32_t> version = std::nullopt) const;

  // The patch turning `oldZip` into `newZip`: new and changed records as
  // they are, a deletion marker per removed name, version of `newZip`.
  static LuaScript MakePatch(const LuaScript& oldZip, const LuaScript& newZip);
  // Applies a patch of a higher version (otherwise logs "Script Merge
  // Error! ScriptVersion={0} PatchVersion={1}" and changes nothing), and
  // logs the report "合并补丁 version=..." with a "+name size=n" or "-name"
  // line per change.
  void MergePatch(const LuaScript& patch);

  static std::vector<uint8_t> Encrypt(std::span<const uint8_t> data, std::span<const uint8_t> key = LUA_KEY());
  // Nothing when the data does not decrypt (wrong key, damaged input).
  static std::optional<std::vector<uint8_t>> Decrypt(std::span<const uint8_t> data,
                                                     std::span<const uint8_t> key = LUA_KEY());

  // The plain (decrypted) form and its parser, for tools and tests.
  std::vector<uint8_t> GetPlainBytes(int32_t version) const;
  struct Parsed {
    int32_t version = 0;
    FileDict files;
  };
  // Error message in `error` when the bytes are not a well-formed record list.
  static std::optional<Parsed> ParsePlain(std::span<const uint8_t> plain, std::string& error);

  int32_t scriptVersion = 0;
  const FileDict& fileDict() const { return fileDict_; }
  // Adds or replaces one record (packaging side).
  void Put(LuaFileInfo info);
  // A record of `content` compressed as one LZ4 block.
  static LuaFileInfo MakeFileInfo(std::string name, std::span<const uint8_t> content);

 private:
  std::vector<uint8_t> key_;
  FileDict fileDict_;
};

}  // namespace tessera
