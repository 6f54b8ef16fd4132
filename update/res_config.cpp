/*
 * Reads and writes the binary resource configuration and lists what a resource depends on.
 * ReadFile first puts the inflated or copied bytes into fileBytes, then Parse fills Manifest with
 * entries whose texts point into that buffer, so the buffer must live as long as the entries.
 * SerializeToMemoryStream writes the fields in the order in which Parse reads them, so a change to
 * one needs the same change in the other. The two full dependency queries share one walker, which
 * keeps its work arrays per thread.
 */
#include "update/res_config.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "io/deflate_codec.h"
#include "logging/game_debug.h"
#include "update/binary_reader.h"
#include "update/binary_writer.h"
#include "update/config_file.h"
#include "update/resource_name.h"

namespace tessera {
namespace {

constexpr std::string_view kFormatTag = "ver1";
// Smallest entry: one-byte name, CRC, empty Hash, type, empty MD5, size, two
// flags, dependency count.
constexpr size_t kMinEntryBytes = 2 + 4 + 1 + 4 + 1 + 8 + 1 + 1 + 4;
// Smallest dependency: an empty name.
constexpr size_t kMinDependencyBytes = 1;

// The texts of the entries borrow the bytes `in` reads, which
// `config.fileBytes` must hold.
void Parse(BinaryReader& in, ResConfig& config) {
  in.ReadStringView("format tag");
  config.Version = in.ReadInt32("Version");
  config.svnVersion = in.ReadInt32("svnVersion");
  config.lz4CRC = in.ReadUInt32("lz4CRC");
  config.lzmaCRC = in.ReadUInt32("lzmaCRC");
  config.BuildTime = in.ReadInt64("BuildTime");
  config.compressType = CompressType(in.ReadInt32("compressType"));
  config.TotalFileSize = in.ReadInt64("TotalFileSize");
  config.isMiniRes = in.ReadBool("isMiniRes");
  size_t count = in.ReadCount("entry count", kMinEntryBytes);
  // Sizes the table for all entries up front, so Commit does not rehash during the loop: 1000
  // entries need 2002 cells, rounded up to 2048.
  config.Manifest.reserve(count);
  ResInfoDependencies::Pool dependencies;
  for (size_t i = 0; i < count; ++i) {
    // The entry is in the list but not yet indexed until Commit, so nothing else may be called on
    // Manifest in between.
    ResInfo& info = config.Manifest.Prepare();
    info.bundleName.Borrow(in.ReadStringView("bundleName"));
    if (const char* problem = ResourceNameProblem(info.bundleName)) in.Fail("bundleName", problem);
    info.CRC = in.ReadUInt32("CRC");
    info.Hash.Borrow(in.ReadStringView("Hash"));
    info.remoteZipType = CompressType(in.ReadInt32("remoteZipType"));
    info.MD5.Borrow(in.ReadStringView("MD5"));
    info.size = in.ReadInt64("size");
    if (info.size < 0) in.Fail("size", "negative size");
    info.isPackageRes = in.ReadBool("isPackageRes");
    info.preload = in.ReadBool("preload");
    size_t deps = in.ReadCount("dependency count", kMinDependencyBytes);
    dependencies.Fill(info.Dependencies, deps, [&] { return in.ReadStringView("dependency"); });
    // Commit drops an entry whose key is already present, and the repetition is reported instead
    // of the first entry quietly winning.
    if (!config.Manifest.Commit()) in.Fail("bundleName", "repeated name");
  }
}

// The inflated file form, in a buffer that is not cleared first: the
// decompressor writes every byte it reports, and the pages of the size guess
// it leaves unused are never touched.
ResConfig::FileBytes Inflate(std::span<const uint8_t> stream) {
  struct Free {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
  };
  // One decompressor per thread, reused by later calls and freed when the thread ends; libdeflate
  // does not allow two threads to use the same one at once.
  thread_local std::unique_ptr<libdeflate_decompressor, Free> decompressor(libdeflate_alloc_decompressor());
  if (!decompressor) throw std::bad_alloc();
  constexpr size_t limit = DEFAULT_MAX_INFLATED_SIZE;
  // First guess: four times the stream, at least 4096 and at most the limit. A stream of 500 bytes
  // gets 4096, one of 10000 gets 40000.
  size_t capacity = std::min(std::max<size_t>(stream.size() * 4, 4096), limit);
  for (;;) {
    // Each attempt starts the stream again from its beginning, so nothing is carried over from the
    // smaller buffer.
    auto out = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    size_t inUsed = 0;
    size_t outSize = 0;
    libdeflate_result r = libdeflate_zlib_decompress_ex(decompressor.get(), stream.data(), stream.size(), out.get(),
                                                        capacity, &inUsed, &outSize);
    if (r == LIBDEFLATE_SUCCESS) return {std::move(out), outSize};
    // Only a lack of space is worth another attempt; any other result would repeat with a larger
    // buffer.
    if (r != LIBDEFLATE_INSUFFICIENT_SPACE) {
      throw CompressionError(
          "Uncompress error: the data is not a complete "
          "zlib stream (damaged or truncated)");
    }
    // Tested after the attempt, so a stream that inflates to exactly the limit is still accepted.
    if (capacity >= limit) {
      throw CompressionError("Uncompress error: the zlib stream inflates to more than " + std::to_string(limit) +
                             " bytes");
    }
    // Comparing with half the limit first keeps the doubling from passing it, and the last attempt
    // uses exactly the limit.
    capacity = capacity > limit / 2 ? limit : capacity * 2;
  }
}

// Uncompressed input is copied because the entries borrow their texts, and the caller's bytes may
// be gone after ReadFile returns.
ResConfig::FileBytes CopyOf(std::span<const uint8_t> bytes) {
  auto copy = std::make_unique_for_overwrite<uint8_t[]>(bytes.size());
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  return {std::move(copy), bytes.size()};
}

}  // namespace

ReadResult<ResConfig> ResConfig::ReadFile(std::span<const uint8_t> bytes, bool isComporess) {
  ResConfig config;
  if (isComporess) {
    try {
      config.fileBytes = Inflate(bytes);
    } catch (const CompressionError& e) {
      return ReadError{std::string("resConfig: not a zlib stream: ") + e.what()};
    }
  } else {
    config.fileBytes = CopyOf(bytes);
  }
  try {
    // Reads from the configuration's own buffer, not from `bytes`, so that the borrowed texts
    // point to what the result owns.
    BinaryReader in(config.fileBytes.bytes());
    Parse(in, config);
    return config;
  } catch (const BinaryFormatError& e) {
    return ReadError{std::string("resConfig: ") + e.what()};
  }
}

std::vector<uint8_t> ResConfig::SerializeToMemoryStream() const {
  BinaryWriter out;
  size_t estimate = 64;
  for (const ResInfo& info : Manifest) {
    // An entry has 22 bytes of fixed-size fields, which leaves 18 of the 40 for the length
    // prefixes of its three texts. The sum only sets the initial reservation.
    estimate += 40 + info.bundleName.size() + info.Hash.size() + info.MD5.size();
    for (const auto& dep : info.Dependencies) estimate += 1 + dep.size();
  }
  out.Reserve(estimate);
  out.WriteString(kFormatTag);
  out.WriteInt32(Version);
  out.WriteInt32(svnVersion);
  out.WriteUInt32(lz4CRC);
  out.WriteUInt32(lzmaCRC);
  out.WriteInt64(BuildTime);
  out.WriteInt32(int32_t(compressType));
  out.WriteInt64(TotalFileSize);
  out.WriteBool(isMiniRes);
  // size() counts live entries and the iteration skips removed ones, so the count matches the
  // entries written below, in insertion order.
  out.WriteCount(Manifest.size());
  for (const ResInfo& info : Manifest) {
    out.WriteString(info.bundleName);
    out.WriteUInt32(info.CRC);
    out.WriteString(info.Hash);
    out.WriteInt32(int32_t(info.remoteZipType));
    out.WriteString(info.MD5);
    out.WriteInt64(info.size);
    out.WriteBool(info.isPackageRes);
    out.WriteBool(info.preload);
    out.WriteCount(info.Dependencies.size());
    for (const auto& dep : info.Dependencies) out.WriteString(dep);
  }
  return out.Take();
}

void ResConfig::SaveFile(const std::filesystem::path& path, bool compress) const {
  WriteConfigFile(path, SerializeToMemoryStream(), compress);
}

namespace {

// Depth-first post-order walk with an explicit stack (a long dependency
// chain must not exhaust the call stack) and a flat on-path mark per entry
// position. `emit` receives each name in order; the walk stops after
// `limit` names.
template <class Emit>
size_t WalkDependencies(const ResConfig::ManifestMap& manifest, std::string_view bundleName, size_t limit,
                        Emit&& emit) {
  const size_t root = manifest.PositionOf(bundleName);
  if (root == ResConfig::ManifestMap::NO_POSITION) return 0;
  struct Frame {
    const ResInfo* info;
    size_t position;
    size_t next;           // index of the next dependency to visit
    std::string_view via;  // the name in the parent's list that led here
  };
  // Kept between calls to save allocations. Marks are indexed by position and may next serve
  // another manifest, so they must all be zero when a walk ends.
  thread_local std::vector<uint8_t> onPath;
  thread_local std::vector<Frame> stack;
  if (onPath.size() < manifest.PositionLimit()) onPath.resize(manifest.PositionLimit());
  struct Unwind {
    // Clears the marks of frames still on the stack, which happens when the walk is cut or `emit`
    // throws.
    ~Unwind() {
      for (const Frame& f : stack) onPath[f.position] = 0;
      stack.clear();
    }
  } unwind;

  size_t emitted = 0;
  bool cut = false;
  auto put = [&](std::string_view name) {
    // The cut is noted only when one more name arrives, so a list of exactly `limit` names is not
    // reported as cut.
    if (emitted == limit) {
      cut = true;
      return;
    }
    emit(name);
    ++emitted;
  };
  stack.push_back({&manifest.AtPosition(root), root, 0, {}});
  onPath[root] = 1;
  while (!stack.empty() && !cut) {
    Frame& top = stack.back();
    if (top.next < top.info->Dependencies.size()) {
      // Advances `next` before a push, which may move the frames and leave `top` dangling; the
      // parent later resumes at the following dependency.
      const ResText& dep = top.info->Dependencies[top.next++];
      size_t position = manifest.PositionOf(dep);
      if (position == ResConfig::ManifestMap::NO_POSITION) {
        // A name without an entry has no dependencies to follow, so it is listed at once.
        put(dep.view());
      } else if (!onPath[position]) {
        // A dependency already on the path closes a cycle and is skipped: with A needing B and B
        // needing A, the list for A is just B.
        onPath[position] = 1;
        stack.push_back({&manifest.AtPosition(position), position, 0, dep});
      }
      continue;
    }
    // The mark covers the current path only, so a shared dependency is listed once per path. If A
    // needs B and C, and both need D, the list for A is D, B, D, C.
    onPath[top.position] = 0;
    std::string_view via = top.via;
    stack.pop_back();
    // The root has no parent frame, so it does not appear in its own list.
    if (!stack.empty()) put(via);
  }
  if (cut) {
    GameDebug::LogError("GetAllDependencies: the list of " + std::string(bundleName) + " is cut at " +
                        std::to_string(limit) + " names");
  }
  return emitted;
}

}  // namespace

// Adds to `out` without clearing it. The views point to the texts of the entries, so they are
// valid only while this configuration keeps them.
void ResConfig::AppendAllDependencies(std::string_view bundleName, std::vector<std::string_view>& out) const {
  WalkDependencies(Manifest, bundleName, MAX_DEPENDENCY_LIST, [&](std::string_view name) { out.push_back(name); });
}

// Returns the same names as AppendAllDependencies, but as copies that outlive the configuration.
std::vector<std::string> ResConfig::GetAllDependencies(std::string_view bundleName) const {
  std::vector<std::string> names;
  WalkDependencies(Manifest, bundleName, MAX_DEPENDENCY_LIST, [&](std::string_view name) { names.emplace_back(name); });
  return names;
}

// An unknown name gives nullopt, a known one without dependencies an empty list.
std::optional<std::vector<std::string>> ResConfig::GetDirectDependencies(std::string_view bundleName) const {
  const ResInfo* info = Manifest.Find(bundleName);
  if (!info) return std::nullopt;
  return std::vector<std::string>(info->Dependencies.begin(), info->Dependencies.end());
}

std::string ResConfig::GetRemoteFile(int version) { return "resConfig_" + std::to_string(version) + ".jz"; }

}  // namespace tessera
