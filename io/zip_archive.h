#pragma once
// Zip archives through libzip, with entry names in a chosen code page.
// Names are read raw and converted from the code page unless the entry is
// flagged as UTF-8 (or is plain ASCII); they are written in the code page,
// flagged as UTF-8 when the code page is UTF-8 (the default).
// A reader or writer belongs to one thread at a time. Errors throw ZipError.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace tessera {

class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ZipOptions {
  std::string codePage = "UTF-8";  // iconv name of the entry-name encoding
  std::string password;            // empty: no encryption
};

struct ZipEntry {
  uint64_t index = 0;
  std::string name;  // UTF-8, as stored ("/" separators, "dir/" for folders)
  uint64_t size = 0;  // uncompressed size as the archive declares it (not trusted)
  bool isDirectory = false;
  bool isLink = false;  // a symbolic link made by a Unix archiver
};

class ZipReader {
 public:
  static ZipReader OpenFile(const std::filesystem::path& path, const ZipOptions& options = {});
  // The reader keeps the bytes. `label` names the archive in error messages.
  static ZipReader OpenMemory(std::vector<uint8_t> bytes, const ZipOptions& options = {},
                              std::string label = "(memory)");

  ZipReader(ZipReader&&) noexcept;
  ZipReader& operator=(ZipReader&&) noexcept;
  ~ZipReader();

  uint64_t EntryCount() const;
  ZipEntry Entry(uint64_t index) const;
  // The first entry whose name is exactly `name` (case-sensitive).
  std::optional<ZipEntry> Find(std::string_view name) const;
  // Streams the entry's content in pieces; more than `maxBytes` throws.
  void ReadEntry(uint64_t index, uint64_t maxBytes, const std::function<void(std::span<const uint8_t>)>& sink) const;
  std::vector<uint8_t> ReadEntry(uint64_t index, uint64_t maxBytes) const;
  const std::string& label() const { return label_; }

 private:
  ZipReader(zip* archive, std::unique_ptr<std::vector<uint8_t>> bytes, ZipOptions options, std::string label);
  zip* archive_ = nullptr;
  std::unique_ptr<std::vector<uint8_t>> bytes_;
  ZipOptions options_;
  std::string label_;
};

class ZipWriter {
 public:
  // A new archive at `path` (its folder is created; an existing file is replaced).
  static ZipWriter CreateFile(const std::filesystem::path& path, const ZipOptions& options = {});
  // A new archive in memory, returned by FinishToMemory.
  static ZipWriter CreateMemory(const ZipOptions& options = {});
  // Entries added to an existing archive held in memory.
  static ZipWriter UpdateMemory(std::vector<uint8_t> archive, const ZipOptions& options = {});
  // Entries added to an existing archive file (created when missing).
  static ZipWriter UpdateFile(const std::filesystem::path& path, const ZipOptions& options = {});

  ZipWriter(ZipWriter&&) noexcept;
  ZipWriter& operator=(ZipWriter&&) noexcept;
  ~ZipWriter();  // discards an unfinished archive

  // `level` 0 stores, 1-9 deflates. An entry of the same name is replaced.
  // Without `mtime` the entry carries the current time.
  void AddBytes(std::string_view name, std::vector<uint8_t> bytes, int level = 9,
                std::optional<std::time_t> mtime = std::nullopt);
  // The file is read when the archive is finished; the entry carries its
  // modification time.
  void AddFile(std::string_view name, const std::filesystem::path& source, int level = 9);
  void AddDirectory(std::string_view name);

  void Finish();
  std::vector<uint8_t> FinishToMemory();
  bool finished() const { return archive_ == nullptr; }

 private:
  struct Memory;
  ZipWriter(zip* archive, std::unique_ptr<Memory> memory, ZipOptions options, std::string label);
  void Configure(int64_t index, int level, std::optional<std::time_t> mtime);
  void Close();
  std::pair<std::string, uint32_t> EncodedName(std::string_view name) const;

  zip* archive_ = nullptr;
  std::unique_ptr<Memory> memory_;
  ZipOptions options_;
  std::string label_;
  std::list<std::vector<uint8_t>> pending_;  // bytes of added entries, alive until finished
};

}  // namespace tessera
