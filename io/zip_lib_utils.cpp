#include "io/zip_lib_utils.h"

#include "boot/logging/game_debug.h"
#include "engine/log/engine_log.h"
#include "io/file_io.h"

namespace tessera {
namespace {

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
    engine::EngineLog::LogError("Compress error inputBytes Len = 0");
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

}  // namespace tessera
