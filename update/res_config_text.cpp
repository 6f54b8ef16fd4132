/*
 * Renders configuration files as readable text and describes what an update between two resource
 * configurations would fetch and delete. Input is unpacked first and then told apart by its
 * content, with no file name involved. Each reader is therefore called with inflating switched
 * off. Reader errors are passed on as ReadError, and the update text is built from the plan that
 * ResPatchInfo::Generate returns.
 */
#include "update/res_config_text.h"

#include <cstdio>

#include "io/deflate_codec.h"
#include "update/internal_res_config.h"
#include "update/mini_res_config.h"
#include "update/res_config.h"
#include "update/res_patch_info.h"

namespace tessera {
namespace {

enum class Kind { ResConfig, Internal, Mini };

// The raw form: inflated when the bytes are a zlib stream.
std::vector<uint8_t> Unpack(std::span<const uint8_t> bytes) {
  // A zlib stream starts with method 8 in the low four bits, and its first two bytes, read as a
  // big-endian number, are a multiple of 31: 0x78 0xDA is 30938 = 31 * 998. The raw "ver1" form
  // starts with 4 and JSON with '{' (0x7B), so neither passes. Other data can match by chance,
  // which is why a failed inflate falls back to the raw bytes.
  bool zlibHeader = bytes.size() >= 2 && (bytes[0] & 0x0F) == 8 && ((bytes[0] << 8) | bytes[1]) % 31 == 0;
  if (zlibHeader) {
    try {
      return InflateStream(StreamFormat::Zlib, bytes);
    } catch (const CompressionError&) {
      // Not a stream after all: read the bytes as they are.
    }
  }
  return {bytes.begin(), bytes.end()};
}

Kind KindOf(std::span<const uint8_t> raw) {
  // The 4 is the length prefix of the tag text.
  static constexpr uint8_t tag[] = {4, 'v', 'e', 'r', '1'};
  if (raw.size() >= 5 && std::equal(tag, tag + 5, raw.begin())) return Kind::ResConfig;
  // Only the first byte that is not white space decides; an opening brace means JSON.
  for (uint8_t c : raw) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '{') return Kind::Mini;
    break;
  }
  // A UTF-8 byte order mark stops the loop above at its first byte, so it is tested here and also
  // taken as JSON.
  if (raw.size() >= 3 && raw[0] == 0xEF && raw[1] == 0xBB && raw[2] == 0xBF) return Kind::Mini;
  // Also the answer for bytes that match nothing, so it is a guess that DescribeConfigFile still
  // has to confirm.
  return Kind::Internal;
}

std::string Megabytes(int64_t bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", double(bytes) / 1024.0 / 1024.0);
  // Trailing zeros go first, then a bare point: 1,572,864 bytes give "1.50" and then "1.5", and 0
  // gives "0.00", "0." and then "0". The point stops the loop, so zeros of the whole part survive,
  // as in "100".
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s + " MB";
}

const char* CompressTypeName(CompressType type) {
  switch (type) {
    case CompressType::Raw: return "Raw";
    case CompressType::LZMA: return "LZMA";
    case CompressType::LZ4: return "LZ4";
    case CompressType::CustomZip: return "CustomZip";
    case CompressType::CustomLZMA: return "CustomLZMA";
    case CompressType::CustomLZ4: return "CustomLZ4";
    case CompressType::CustomTex: return "CustomTex";
  }
  // Reachable, because Parse casts the number in the file to CompressType without a range check.
  return "unknown";
}

// The number stands beside the name so that a value without a name can still be identified.
std::string TypeText(CompressType type) {
  return std::to_string(int32_t(type)) + " (" + CompressTypeName(type) + ")";
}

const char* Bool(bool b) { return b ? "true" : "false"; }

std::string Describe(const ResConfig& c) {
  std::string out = "resource configuration\n";
  out += "Version: " + std::to_string(c.Version) + "\n";
  out += "svnVersion: " + std::to_string(c.svnVersion) + "\n";
  out += "lz4CRC: " + std::to_string(c.lz4CRC) + "\n";
  out += "lzmaCRC: " + std::to_string(c.lzmaCRC) + "\n";
  out += "BuildTime: " + std::to_string(c.BuildTime) + "\n";
  out += "compressType: " + TypeText(c.compressType) + "\n";
  out += "TotalFileSize: " + std::to_string(c.TotalFileSize) + " (" + Megabytes(c.TotalFileSize) + ")\n";
  out += "isMiniRes: " + std::string(Bool(c.isMiniRes)) + "\n";
  out += "entries: " + std::to_string(c.Manifest.size()) + "\n";
  for (const ResInfo& e : c.Manifest) {
    out += "\n" + e.bundleName + "\n";
    out += "  CRC " + std::to_string(e.CRC) + "  size " + std::to_string(e.size) + "  remoteZipType " +
           TypeText(e.remoteZipType) + "\n";
    out += "  MD5 " + (e.MD5.empty() ? std::string("(none: not checked)") : e.MD5.str()) + "\n";
    out += "  Hash " + (e.Hash.empty() ? std::string("(none)") : e.Hash.str()) + "\n";
    out += "  isPackageRes " + std::string(Bool(e.isPackageRes)) + "  preload " + Bool(e.preload) + "\n";
    if (!e.Dependencies.empty()) {
      out += "  Dependencies:";
      for (const auto& d : e.Dependencies) out += " " + d;
      out += "\n";
    }
  }
  return out;
}

std::string Describe(const internalResConfig& c) {
  std::string out = "package offsets (internalResConfig)\nentries: " + std::to_string(c.Manifest.size()) + "\n";
  for (const internalResInfo& e : c.Manifest) {
    out += "  " + e.name + "  byteOffset " + std::to_string(e.byteOffset) + "  suffix \"" + e.suffix + "\"\n";
  }
  return out;
}

std::string Describe(const MiniResConfig& c) {
  std::string out = "deferred resources (miniResConfig)\nentries: " + std::to_string(c.replaceResConfig.size()) + "\n";
  // The map is ordered by key, so the lines come out sorted by left-out name, whatever the order
  // in the file.
  for (const auto& [missing, substitute] : c.replaceResConfig) out += "  " + missing + " -> " + substitute + "\n";
  return out;
}

}  // namespace

// Accepts the compressed and the raw form alike, since Unpack finds out which one it was given.
ReadResult<ResConfig> ReadAnyResConfig(std::span<const uint8_t> bytes) {
  auto raw = Unpack(bytes);
  return ResConfig::ReadFile(raw, false);
}

ReadResult<std::string> DescribeConfigFile(std::span<const uint8_t> bytes) {
  auto raw = Unpack(bytes);
  switch (KindOf(raw)) {
    case Kind::ResConfig: {
      auto c = ResConfig::ReadFile(raw, false);
      if (!c) return ReadError{c.error()};
      return Describe(c.value());
    }
    case Kind::Mini: {
      auto c = MiniResConfig::ReadFile(raw, false);
      if (!c) return ReadError{c.error()};
      return Describe(c.value());
    }
    case Kind::Internal:
      break;
  }
  // Reached when no known start was recognised, so the readers are tried in turn and the first
  // that accepts the bytes wins. If both refuse, the error carries both messages, because either
  // could be the one that matters.
  auto internal = internalResConfig::ReadFile(raw, false);
  if (internal) return Describe(internal.value());
  // A resource configuration whose tag is not "ver1" is still one.
  auto res = ResConfig::ReadFile(raw, false);
  if (res) return Describe(res.value());
  return ReadError{"not a resource configuration, package offsets or deferred-resource list (" + internal.error() +
                   "; " + res.error() + ")"};
}

ReadResult<std::string> DescribeResConfigUpdate(std::span<const uint8_t> oldBytes, std::span<const uint8_t> newBytes) {
  // The "OLD: " and "NEW: " prefixes tell the caller which of the two inputs could not be read;
  // the old one is checked first.
  auto oldConfig = ReadAnyResConfig(oldBytes);
  if (!oldConfig) return ReadError{"OLD: " + oldConfig.error()};
  auto newConfig = ReadAnyResConfig(newBytes);
  if (!newConfig) return ReadError{"NEW: " + newConfig.error()};
  const ResConfig& from = oldConfig.value();
  const ResConfig& to = newConfig.value();
  std::string out = "update from Version " + std::to_string(from.Version) + " (svn " + std::to_string(from.svnVersion) +
                    ") to Version " + std::to_string(to.Version) + " (svn " + std::to_string(to.svnVersion) + ")\n";
  if (from.BuildTime != to.BuildTime) {
    out += "note: the BuildTime stamps differ; as the package's configuration this would discard every download\n";
  }
  // Without a plan the text ends here. The BuildTime note above has been added by then, so it
  // appears even when there is nothing to do.
  auto plan = ResPatchInfo::Generate(&from, &to);
  if (!plan) {
    out += "nothing to do: both have Version " + std::to_string(to.Version) + "\n";
    return out;
  }
  out += "fetch " + std::to_string(plan->updateList.size()) + " files, " + std::to_string(plan->TotalFileSize) +
         " bytes (" + Megabytes(plan->TotalFileSize) + ")\n";
  for (const ResInfo& e : plan->updateList) {
    // An entry under the same name in the old configuration makes this a change, and its CRC is
    // shown for comparison; otherwise the file is new.
    const ResInfo* old = from.GetResInfo(e.bundleName);
    out += "  " + std::string(old ? "changed " : "new     ") + e.GetRemotePath("res") + "  " + std::to_string(e.size) +
           " bytes";
    if (old) out += "  (was CRC " + std::to_string(old->CRC) + ")";
    out += "\n";
  }
  out += "delete " + std::to_string(plan->removeList.size()) + " entries\n";
  for (const auto& name : plan->removeList) {
    const ResInfo* old = from.GetResInfo(name);
    out += "  " + name;
    // At most one of the two remarks applies, depending on isPackageRes in the old entry; a name
    // without an old entry gets neither.
    if (old && !old->isPackageRes) out += "  (downloaded file " + old->GetABPath("gameres") + ")";
    if (old && old->isPackageRes) out += "  (inside the package: no file is deleted)";
    out += "\n";
  }
  return out;
}

}  // namespace tessera
