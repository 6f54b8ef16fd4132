#pragma once
// Low-level whole-file operations that throw FileError with a clear message
// ("Could not find file /x/y", "Could not write file /x/y: No space left on
// device"). The logging helpers of FileHelper are built on these.
// Stateless and thread-safe.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessera {

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);

// Calls `chunk` with consecutive pieces of the file (at most `chunkSize`
// bytes each, never empty), from the start to the end.
void ForEachFileChunk(const std::filesystem::path& path, size_t chunkSize,
                      const std::function<void(std::span<const uint8_t>)>& chunk);

// Creates the file's folder when missing, then writes the file, replacing
// any existing one.
void WriteFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Like WriteFileBytes, but the bytes go to a temporary file beside `path`
// that replaces it only once written, flushed and closed: on any failure
// (a full disk included) the old file stays as it was and no temporary is
// left behind. `mode`, when given, is the new file's permission bits.
void ReplaceFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                      std::optional<std::filesystem::perms> mode = std::nullopt);

// Creates the folder that will hold `file`, when it has one and it is missing.
void CreateParentFolder(const std::filesystem::path& file);

// A file written piece by piece: created (or truncated, or with `append`
// continued at its end) on construction, closed by Close() or the
// destructor. Errors throw FileError.
class FileSink {
 public:
  enum class Mode { Truncate, Append };
  explicit FileSink(const std::filesystem::path& path, Mode mode = Mode::Truncate);
  ~FileSink();
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void Write(std::span<const uint8_t> bytes);
  void Flush();
  void Close();

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
};

}  // namespace tessera
