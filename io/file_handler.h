#pragma once
// FileHandler: an open file for scripts. A handle holds at most one of four
// streams, according to its factory: text reader (OpenText), text writer
// (CreateText, AppendText), byte reader (OpenByte), byte writer
// (CreateByte). An operation on a handle without the stream it needs does
// nothing and returns nothing. Text is UTF-8.
//
// Factories return null for the listed conditions and throw FileError for
// any other I/O failure; so do the operations. Main thread only.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {

class FileHandler {
 public:
  enum class Stream { None, TextReader, TextWriter, ByteReader, ByteWriter };

  // Null for an empty path. Creates the folder, deletes an existing file,
  // opens a new text writer.
  static std::shared_ptr<FileHandler> CreateText(std::string_view path);
  // Null for an empty path. Creates the folder, creates or truncates the file.
  static std::shared_ptr<FileHandler> CreateByte(std::string_view path);
  // Null when the path is empty or the file is missing.
  static std::shared_ptr<FileHandler> OpenText(std::string_view path);
  // Null when the path is empty or the file is missing (never creates one);
  // writes go to the end.
  static std::shared_ptr<FileHandler> AppendText(std::string_view path);
  // Null when the path is empty or the file (or its folder) is missing.
  static std::shared_ptr<FileHandler> OpenByte(std::string_view path);

  // Made by the factories only.
  struct PrivateTag {
   private:
    friend class FileHandler;
    PrivateTag() = default;
  };
  FileHandler(PrivateTag, Stream stream, std::FILE* file, std::string path);
  ~FileHandler();
  FileHandler(const FileHandler&) = delete;
  FileHandler& operator=(const FileHandler&) = delete;

  // The rest of the text (a byte-order mark at the start names its encoding).
  std::optional<std::string> ReadText();
  // The bytes from the current position to the end of the file.
  std::optional<std::vector<uint8_t>> ReadByte();
  // ReadByte inflated (a zlib stream) as UTF-8 text; damaged data throws.
  std::optional<std::string> ReadCompressText();
  // Each write is flushed at once. Empty text is ignored.
  void WriteText(std::string_view str);
  void WriteByte(std::span<const uint8_t> data);
  // The text's UTF-8 bytes as a zlib stream (level 9), on a byte writer.
  void WriteCompressText(std::string_view str);
  // Closes the stream; the handle then does nothing.
  void Close();

  Stream stream() const { return stream_; }

 private:
  static std::shared_ptr<FileHandler> Open(Stream stream, const std::filesystem::path& path, const char* mode);
  std::vector<uint8_t> ReadRest();
  void Write(std::span<const uint8_t> bytes);

  Stream stream_ = Stream::None;
  std::FILE* file_ = nullptr;
  std::string path_;
  bool atStart_ = true;
};

}  // namespace tessera
