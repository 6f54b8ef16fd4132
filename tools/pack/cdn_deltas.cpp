/*
 * Compares a newly published version with earlier ones on the CDN and writes a binary delta for
 * each changed resource where that saves bytes. The earlier configurations are all parsed first,
 * then each new entry is matched by bundle name against them, newest version first. The old bytes
 * come from the CDN folder itself, so those versions' resource files must still be there.
 */
#include "tools/pack/cdn_deltas.h"

#include <set>
#include <stdexcept>
#include <utility>

#include "io/crc32_hashing.h"
#include "io/file_io.h"
#include "io/md5_hashing.h"
#include "io/zip_archive.h"
#include "io/zip_extract.h"
#include "io/zstd_delta.h"
#include "tools/pack/cdn_history.h"
#include "update/config_file.h"

namespace fs = std::filesystem;

namespace tessera::pack {
namespace {

// What a client that installed `entry` holds: the CDN file, or for a
// zipped entry the file inside it.
std::vector<uint8_t> HeldContent(const ResInfo& entry, const fs::path& cdnRoot) {
  fs::path file = entry.GetRemotePath((cdnRoot / "res").string());
  std::vector<uint8_t> bytes = ReadFileBytes(file);
  // A delta must start from the bytes the client has on disk, which for a zipped entry are the
  // unpacked ones.
  if (entry.remoteZipType != CompressType::CustomZip) return bytes;
  ZipReader reader = ZipReader::OpenMemory(std::move(bytes), {}, file.string());
  std::string name = fs::path(entry.GetABPath("")).filename().string();
  auto inner = reader.Find(name);
  if (!inner || inner->isDirectory || inner->isLink) throw std::runtime_error(file.string() + ": holds no file " + name);
  return reader.ReadEntry(inner->index, DEFAULT_MAX_EXTRACTED_SIZE);
}

}  // namespace

std::optional<ResDeltaConfig> WriteResourceDeltas(const DeltaSources& sources, int bases) {
  std::vector<int> earlier = EarlierResourceVersions(sources.cdnRoot, sources.published.Version, bases);
  if (earlier.empty()) return std::nullopt;
  std::vector<ResConfig> olds;
  for (int version : earlier) {
    fs::path path = sources.cdnRoot / "resconfig" / ResConfig::GetRemoteFile(version);
    auto parsed = ResConfig::ReadFile(ReadFileBytes(path), true);
    if (!parsed) throw std::runtime_error(path.string() + ": " + parsed.error());
    olds.push_back(std::move(parsed.value()));
  }
  ResDeltaConfig deltas;
  deltas.Version = sources.published.Version;
  size_t index = 0;
  for (const ResInfo& entry : sources.published.Manifest) {
    // Entries and content paths are paired by position alone, so the index advances for each
    // entry; a list that is too short throws from at().
    const fs::path& contentPath = sources.contents.at(index++);
    std::set<uint32_t> done;  // several earlier versions may share a CRC
    std::optional<std::vector<uint8_t>> content;
    for (const ResConfig& old : olds) {
      const ResInfo* base = old.GetResInfo(entry.bundleName);
      // If versions 8 and 7 both hold CRC 111 and the new CRC is 222, version 8 yields the delta
      // and version 7 is skipped.
      if (!base || base->CRC == entry.CRC || !done.insert(base->CRC).second) continue;
      std::vector<uint8_t> baseBytes;
      try {
        baseBytes = HeldContent(*base, sources.cdnRoot);
      } catch (const std::exception& e) {
        throw std::runtime_error("the delta base of " + entry.bundleName.str() + ": " + e.what());
      }
      // Read at most once per entry, and not at all when no earlier CRC differs.
      if (!content) content = ReadFileBytes(contentPath);
      std::vector<uint8_t> delta = MakeZstdDelta(baseBytes, *content);
      if (int64_t(delta.size()) >= entry.size) continue;
      ResDeltaInfo info;
      info.bundleName = entry.bundleName.str();
      info.CRC = entry.CRC;
      info.baseCRC = base->CRC;
      info.baseMD5 = MD5Hashing::HashBytes(baseBytes);
      info.file = entry.bundleName.str() + "_" + std::to_string(base->CRC) + "_" + std::to_string(entry.CRC);
      info.size = int64_t(delta.size());
      info.MD5 = MD5Hashing::HashBytes(delta);
      info.resultMD5 = MD5Hashing::HashBytes(*content);
      info.resultCRC = CRC32Hashing::HashBytes(*content);
      info.resultSize = int64_t(content->size());
      // The file is written before it is listed, so the returned list names no delta whose write
      // failed.
      WriteConfigFile(sources.cdnRoot / std::string(ResDeltaConfig::DELTA_ROOT) / info.file, delta, false);
      deltas.Deltas.push_back(std::move(info));
    }
  }
  return deltas;
}

}  // namespace tessera::pack
