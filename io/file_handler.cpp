/*
 * Wraps a C file stream in a handle whose stream kind decides which operations act. The factories
 * check the path and then call Open, which pairs an fopen mode with a kind. Reads go through
 * ReadRest to the end of the file, writes through Write. Close sets the kind to None, and the
 * public operations test the kind before they touch file_.
 */
#include "io/file_handler.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "io/file_io.h"
#include "io/text_encoding.h"
#include "io/zip_lib_utils.h"

namespace tessera {
namespace fs = std::filesystem;
namespace {

fs::path P(std::string_view text) { return fs::path(std::string(text)); }

// The error_code overload makes an unreachable path count as no file instead of throwing. A folder
// is not a file either.
bool IsFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

// Takes ownership of `file`. make_shared needs a public constructor, so the tag, which only
// FileHandler can create, keeps others out.
FileHandler::FileHandler(PrivateTag, Stream stream, std::FILE* file, std::string path)
    : stream_(stream), file_(file), path_(std::move(path)) {}

FileHandler::~FileHandler() {
  if (file_) std::fclose(file_);
}

std::shared_ptr<FileHandler> FileHandler::Open(Stream stream, const fs::path& path, const char* mode) {
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (!file) throw FileError("Could not open file " + path.string() + ": " + std::strerror(errno));
  return std::make_shared<FileHandler>(PrivateTag{}, stream, file, path.string());
}

std::shared_ptr<FileHandler> FileHandler::CreateText(std::string_view path) {
  if (path.empty()) return nullptr;
  CreateParentFolder(P(path));
  std::error_code ec;
  // Removing first makes a new file, so other hard links to the old one keep their content.
  if (IsFile(P(path)) && !fs::remove(P(path), ec)) {
    throw FileError("Could not delete file " + std::string(path) + ": " + ec.message());
  }
  return Open(Stream::TextWriter, P(path), "wb");
}

std::shared_ptr<FileHandler> FileHandler::CreateByte(std::string_view path) {
  if (path.empty()) return nullptr;
  CreateParentFolder(P(path));
  return Open(Stream::ByteWriter, P(path), "wb");
}

std::shared_ptr<FileHandler> FileHandler::OpenText(std::string_view path) {
  if (path.empty() || !IsFile(P(path))) return nullptr;
  return Open(Stream::TextReader, P(path), "rb");
}

std::shared_ptr<FileHandler> FileHandler::AppendText(std::string_view path) {
  // Mode "ab" would create a missing file, so this check has to come first.
  if (path.empty() || !IsFile(P(path))) return nullptr;
  return Open(Stream::TextWriter, P(path), "ab");
}

std::shared_ptr<FileHandler> FileHandler::OpenByte(std::string_view path) {
  if (path.empty() || !IsFile(P(path))) return nullptr;  // a missing folder means a missing file
  return Open(Stream::ByteReader, P(path), "rb");
}

std::vector<uint8_t> FileHandler::ReadRest() {
  std::vector<uint8_t> out;
  uint8_t block[1024];
  for (;;) {
    size_t n = std::fread(block, 1, sizeof block, file_);
    out.insert(out.end(), block, block + n);
    // A short read means end of file or an error, and ferror below tells them apart. A file of
    // exactly 1024 bytes takes a second read that returns 0.
    if (n < sizeof block) break;
  }
  if (std::ferror(file_)) throw FileError("Could not read file " + path_ + ": " + std::strerror(errno));
  atStart_ = false;
  return out;
}

std::optional<std::string> FileHandler::ReadText() {
  if (stream_ != Stream::TextReader) return std::nullopt;
  // Saved before ReadRest clears it: a byte-order mark counts only at the start of the file, so
  // later reads take the bytes as UTF-8.
  bool fromStart = atStart_;
  auto bytes = ReadRest();
  return fromStart ? DecodeWithByteOrderMark(bytes) : std::string(AsText(bytes));
}

std::optional<std::vector<uint8_t>> FileHandler::ReadByte() {
  if (stream_ != Stream::ByteReader) return std::nullopt;
  return ReadRest();
}

std::optional<std::string> FileHandler::ReadCompressText() {
  // Yields nothing unless the handle is a byte reader, so a text reader cannot be used here.
  auto bytes = ReadByte();
  if (!bytes) return std::nullopt;
  auto text = ZipLibUtils::Uncompress(*bytes);
  return std::string(AsText(text));
}

void FileHandler::Write(std::span<const uint8_t> bytes) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    throw FileError("Could not write file " + path_ + ": " + std::strerror(errno));
  }
  // Flushing brings errors such as a full disk to this call; the result of fclose is not checked.
  if (std::fflush(file_) != 0) throw FileError("Could not write file " + path_ + ": " + std::strerror(errno));
}

void FileHandler::WriteText(std::string_view str) {
  if (stream_ != Stream::TextWriter || str.empty()) return;
  Write(AsBytes(str));
}

void FileHandler::WriteByte(std::span<const uint8_t> data) {
  if (stream_ != Stream::ByteWriter) return;
  Write(data);
}

void FileHandler::WriteCompressText(std::string_view str) {
  if (stream_ != Stream::ByteWriter || str.empty()) return;
  Write(ZipLibUtils::Compress(AsBytes(str)));
}

void FileHandler::Close() {
  // file_ becomes null before the close, so a second Close or the destructor does not close it
  // again.
  if (file_) std::fclose(std::exchange(file_, nullptr));
  stream_ = Stream::None;
}

}  // namespace tessera
