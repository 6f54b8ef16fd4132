/*
 * Turns byte buffers and files into zlib streams and back, and offers one-call helpers for zip
 * archives. The stream calls go straight to the deflate codec, and the file versions wrap them in
 * a shared read, transform and write step that turns exceptions into false. The archive calls hand
 * their work to ZipManager, ZipReader, ZipWriter or ExtractArchive and let exceptions reach the
 * caller.
 */
#include "io/zip_lib_utils.h"

#include "logging/game_debug.h"
#include "io/file_io.h"
#include "io/zip_archive.h"
#include "io/zip_extract.h"
#include "io/zip_manager.h"

namespace tessera {
namespace {

// The source is read whole and transformed before desc is written, so a failed read or damaged
// stream leaves desc untouched, and source and desc may be the same path. An empty source is no
// failure here: the transform logs it and yields no bytes, which are written as the result.
template <class Transform>
bool TransformFile(const std::filesystem::path& source, const std::filesystem::path& desc, Transform transform) {
  try {
    std::vector<uint8_t> bytes = ReadFileBytes(source);
    WriteFileBytes(desc, transform(bytes));
    return true;
  } catch (const std::exception& e) {
    GameDebug::LogException(e);
    return false;
  }
}

}  // namespace

std::vector<uint8_t> ZipLibUtils::Compress(std::span<const uint8_t> input) {
  if (input.empty()) {
    GameDebug::LogError("Compress error inputBytes Len = 0");
    return {};
  }
  return DeflateStream(StreamFormat::Zlib, input, 9);
}

std::vector<uint8_t> ZipLibUtils::CompressThread(std::span<const uint8_t> input) {
  if (input.empty()) {
    GameDebug::LogError("Compress error inputBytes Len = 0");
    return {};
  }
  return DeflateStream(StreamFormat::Zlib, input, 9);
}

std::vector<uint8_t> ZipLibUtils::Uncompress(std::span<const uint8_t> input, size_t maxOutput) {
  if (input.empty()) {
    GameDebug::LogError("Uncompress error inputBytes Len = 0");
    return {};
  }
  return InflateStream(StreamFormat::Zlib, input, maxOutput);
}

bool ZipLibUtils::CompressFile(const std::filesystem::path& source, const std::filesystem::path& desc) {
  return TransformFile(source, desc, [](std::span<const uint8_t> b) { return Compress(b); });
}

bool ZipLibUtils::UnCompressFile(const std::filesystem::path& source, const std::filesystem::path& desc) {
  return TransformFile(source, desc, [](std::span<const uint8_t> b) { return Uncompress(b); });
}

void ZipLibUtils::ZipFile(const std::filesystem::path& fileToZip, const std::filesystem::path& zipedFile,
                          int compressionLevel) {
  std::error_code ec;
  // The error_code form gives false for a missing path or a failed lookup instead of throwing
  // filesystem_error, so the caller gets FileError in those cases too, and also for a folder.
  if (!std::filesystem::is_regular_file(fileToZip, ec)) {
    throw FileError("指定要压缩的文件: " + fileToZip.string() + " 不存在!");
  }
  ZipManager::CompressFile(fileToZip, zipedFile, compressionLevel);
}

void ZipLibUtils::ZipFileDirectory(const std::filesystem::path& strDirectory, const std::filesystem::path& zipedFile) {
  ZipManager::CompressFolder(zipedFile, strDirectory, "*");
}

void ZipLibUtils::UnZip(const std::filesystem::path& zipedFile, const std::filesystem::path& strDirectory,
                        const std::string& password, bool overWrite) {
  ZipReader reader = ZipReader::OpenFile(zipedFile, ZipOptions{.password = password});
  ExtractArchive(reader, strDirectory, ExtractOptions{.overwrite = overWrite});
}

std::map<std::string, std::vector<uint8_t>> ZipLibUtils::UnZipFromByte(std::span<const uint8_t> zipByte,
                                                                       const std::string& password) {
  ZipReader reader = ZipReader::OpenMemory({zipByte.begin(), zipByte.end()}, ZipOptions{.password = password});
  std::map<std::string, std::vector<uint8_t>> entries;
  for (uint64_t i = 0; i < reader.EntryCount(); ++i) {
    ZipEntry entry = reader.Entry(i);
    // The name is looked up before the content is read, so a later duplicate is never inflated.
    // Entries "d/", "a", "a" give a map with the single key "a", holding the bytes of index 1.
    if (entry.isDirectory || entries.contains(entry.name)) continue;
    entries.emplace(entry.name, reader.ReadEntry(i, DEFAULT_MAX_EXTRACTED_SIZE));
  }
  return entries;
}

std::vector<uint8_t> ZipLibUtils::UpdateZipInMemory(std::span<const uint8_t> zipStream,
                                                    std::span<const uint8_t> entryStream,
                                                    const std::string& entryName) {
  // Both spans are copied into vectors the writer can own, so the caller's buffers stay unchanged
  // and the result is a new archive.
  ZipWriter writer = ZipWriter::UpdateMemory({zipStream.begin(), zipStream.end()});
  writer.AddBytes(entryName, {entryStream.begin(), entryStream.end()});
  return writer.FinishToMemory();
}

}  // namespace tessera
