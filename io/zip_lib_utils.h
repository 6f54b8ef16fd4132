#pragma once
// In-memory zlib streams: the one form of every compressed file the
// framework writes (resource configurations, compressed JSON and text,
// downloads asked to be inflated). Output is RFC 1950: two-byte header,
// deflate data at level 9, Adler-32 trailer.
//
// Thread-safe: each thread has its own compressor, so CompressThread is the
// same as Compress; it only logs through the engine's log instead of the
// logging facade, for use on threads that must not queue log lines.

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "io/deflate_codec.h"

namespace tessera {

class ZipLibUtils {
 public:
  // A zlib stream of `input`. Empty input logs
  // "Compress error inputBytes Len = 0" as an error and is returned as is.
  static std::vector<uint8_t> Compress(std::span<const uint8_t> input);
  static std::vector<uint8_t> CompressThread(std::span<const uint8_t> input);

  // Inflates a zlib stream. Empty input logs
  // "Uncompress error inputBytes Len = 0" and is returned as is. Damaged or
  // truncated data throws CompressionError at once (it never waits), as does
  // a stream inflating to more than `maxOutput` bytes.
  static std::vector<uint8_t> Uncompress(std::span<const uint8_t> input,
                                         size_t maxOutput = DEFAULT_MAX_INFLATED_SIZE);

  // Read the whole source, compress or inflate it, write the result as the
  // whole of `desc`. Any failure is logged as an exception and gives false.
  static bool CompressFile(const std::filesystem::path& source, const std::filesystem::path& desc);
  static bool UnCompressFile(const std::filesystem::path& source, const std::filesystem::path& desc);

  // Archive helpers (zip_archive.h has the full reader and writer). Failures throw.
  // A one-entry archive named after the file; a missing file throws FileError
  // "指定要压缩的文件: <path> 不存在!".
  static void ZipFile(const std::filesystem::path& fileToZip, const std::filesystem::path& zipedFile,
                      int compressionLevel = 9);
  // Every file of the folder tree, by path relative to the folder.
  static void ZipFileDirectory(const std::filesystem::path& strDirectory, const std::filesystem::path& zipedFile);
  // Safe extraction (see zip_extract.h); existing files are kept unless `overWrite`.
  static void UnZip(const std::filesystem::path& zipedFile, const std::filesystem::path& strDirectory,
                    const std::string& password = "", bool overWrite = true);
  // Every file entry by name; the first entry of a name wins.
  static std::map<std::string, std::vector<uint8_t>> UnZipFromByte(std::span<const uint8_t> zipByte,
                                                                   const std::string& password = "");
  // The archive with one more entry (an entry of that name is replaced).
  static std::vector<uint8_t> UpdateZipInMemory(std::span<const uint8_t> zipStream, std::span<const uint8_t> entryStream,
                                                const std::string& entryName);
};

}  // namespace tessera
