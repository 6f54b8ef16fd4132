/*
 * Reads, writes and replaces whole files through C stdio and turns failures into FileError with
 * the path in the message. The readers share OpenForReading, whose handle closes itself even when
 * a chunk callback throws. Plain writes go through FileSink, which owns its handle until Close or
 * the destructor. ReplaceFileBytes instead fills a temporary file and renames it over the target
 * as its last step.
 */
#include "io/file_io.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace tessera {
namespace fs = std::filesystem;
namespace {

// unique_ptr skips its deleter when it holds null, so fclose never gets a null stream after a
// failed fopen.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void ThrowOpenError(const fs::path& path, int err, const char* verb) {
  if (err == ENOENT) throw FileError("Could not find file " + path.string());
  throw FileError(std::string("Could not ") + verb + " file " + path.string() + ": " + std::strerror(err));
}

FilePtr OpenForReading(const fs::path& path) {
  std::error_code ec;
  // On Linux fopen opens a folder for reading and only the first read fails, so folders are caught
  // here. The error_code overload keeps a failed check from throwing; fopen then reports the
  // cause.
  if (fs::is_directory(path, ec)) throw FileError("Could not read file " + path.string() + ": it is a folder");
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) ThrowOpenError(path, errno, "read");
  return file;
}

}  // namespace

std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  FilePtr file = OpenForReading(path);
  std::vector<uint8_t> bytes;
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  // The size is only a hint for the allocation. The loop below reads to the real end, so a file
  // that grows, shrinks or has no known size still works.
  if (!ec) bytes.reserve(size);
  uint8_t block[64 * 1024];
  for (;;) {
    size_t n = std::fread(block, 1, sizeof block, file.get());
    bytes.insert(bytes.end(), block, block + n);
    // A short count means the end or an error, and ferror tells them apart after the loop. A file
    // of 100000 bytes gives 65536, then 34464 and stops; one of exactly 65536 needs a second read
    // that returns 0.
    if (n < sizeof block) break;
  }
  if (std::ferror(file.get())) ThrowOpenError(path, errno, "read");
  return bytes;
}

void ForEachFileChunk(const fs::path& path, size_t chunkSize,
                      const std::function<void(std::span<const uint8_t>)>& chunk) {
  FilePtr file = OpenForReading(path);
  std::vector<uint8_t> block(chunkSize);
  for (;;) {
    size_t n = std::fread(block.data(), 1, block.size(), file.get());
    // The span points into `block`, which the next read overwrites, so the callback must copy
    // whatever it wants to keep.
    if (n > 0) chunk({block.data(), n});
    if (n < block.size()) break;
  }
  if (std::ferror(file.get())) ThrowOpenError(path, errno, "read");
}

void ReplaceFileBytes(const fs::path& path, std::span<const uint8_t> bytes, std::optional<fs::perms> mode) {
  CreateParentFolder(path);
  // A name of its own per write, so concurrent saves of one file never share it.
  static std::atomic<uint64_t> counter{0};
  fs::path temp = path;
  // Staying in the target's folder keeps the rename within one file system. The process id
  // separates processes, the counter separates writes within one.
  temp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  // Errors name the file asked for: the temporary is an implementation detail.
  auto fail = [&](const std::string& reason) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw FileError("Could not write file " + path.string() + ": " + reason);
  };
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) fail(std::strerror(errno));
  std::error_code ec;
  // Set while the file is still empty, so no content is ever stored under the default permissions.
  if (mode) fs::permissions(temp, *mode, fs::perm_options::replace, ec);
  bool written = !ec && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) &&
                 std::fflush(file) == 0;
  // errno is saved before fclose, which may overwrite it. The && chain above stops at the first
  // failing step, so this is that step's error.
  int err = written ? 0 : (ec ? ec.value() : errno);
  // Buffered or delayed write errors can surface only at close. An earlier error is kept in
  // preference to this one.
  if (std::fclose(file) != 0 && written) {
    written = false;
    err = errno;
  }
  if (!written) fail(std::strerror(err));
  fs::rename(temp, path, ec);
  if (ec) fail(ec.message());
}

void CreateParentFolder(const fs::path& file) {
  fs::path parent = file.parent_path();
  if (parent.empty()) return;
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) throw FileError("Could not create folder " + parent.string() + ": " + ec.message());
}

void WriteFileBytes(const fs::path& path, std::span<const uint8_t> bytes) {
  CreateParentFolder(path);
  FileSink sink(path);
  sink.Write(bytes);
  // Closing explicitly lets a failed close throw; the destructor would drop that error.
  sink.Close();
}

FileSink::FileSink(const fs::path& path, Mode mode) : path_(path) {
  file_ = std::fopen(path.c_str(), mode == Mode::Append ? "ab" : "wb");
  if (!file_) ThrowOpenError(path, errno, "write");
}

FileSink::~FileSink() {
  if (file_) std::fclose(file_);
}

void FileSink::Write(std::span<const uint8_t> bytes) {
  if (!file_) throw FileError("Could not write file " + path_.string() + ": it is closed");
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    ThrowOpenError(path_, errno, "write");
  }
}

void FileSink::Flush() {
  if (file_ && std::fflush(file_) != 0) ThrowOpenError(path_, errno, "write");
}

void FileSink::Close() {
  if (!file_) return;
  // fclose ends the stream even when it fails, so the member is cleared first; otherwise the
  // destructor would close it a second time.
  int rc = std::fclose(std::exchange(file_, nullptr));
  if (rc != 0) ThrowOpenError(path_, errno, "write");
}

}  // namespace tessera
