// Feeds arbitrary bytes to the bundle reader: the index parser, the bundle
// held in memory, and the same bytes opened from a file at an offset. Every
// entry's payload is read one by one and all together (the two must agree),
// then handed to the loaders that may run on any thread, and scene
// templates are parsed without a bundle.
//
// So that mutations get past the checksums, the input is also tried with
// its header repaired (magic, version, flags, index CRC) and, when its index
// then parses, rewritten by the bundle writer with each entry's stored bytes
// as its payload: arbitrary bytes then reach the index parser and the
// loaders.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "engine/bundle/asset_kinds.h"
#include "engine/bundle/bundle_file.h"
#include "engine/bundle/bundle_writer.h"
#include "engine/bundle/scene_template.h"

namespace {

using namespace tessera::engine;

void Check(bool condition) {
  if (!condition) std::abort();
}

void Exercise(const BundleFile& file) {
  const auto& entries = file.index().entries;
  std::vector<const BundleEntry*> all;
  for (const auto& e : entries) all.push_back(&e);
  auto together = file.ReadPayloads(all);
  Check(together.size() == entries.size());
  for (size_t i = 0; i < entries.size() && i < 16; ++i) {
    const BundleEntry& entry = entries[i];
    auto one = file.ReadPayload(entry);
    Check(one.ok() == together[i].ok());
    if (!one) continue;
    Check(one.value() == together[i].value());
    Check(one->size() == entry.rawSize);
    if (entry.kind == asset_kind::TEMPLATE) {
      (void)SceneTemplate::Parse(one.value(), nullptr);
      continue;
    }
    auto kind = AssetKinds::Find(entry.kind);
    if (kind && kind->anyThread) (void)kind->load(AssetLoadInput{entry, one.value(), nullptr, nullptr});
  }
}

// The bytes behind a few bytes of other data in a file, as packed package files hold them.
struct ScratchFile {
  std::string path = "/tmp/fuzz_bundle_reader." + std::to_string(::getpid());
  ~ScratchFile() { std::remove(path.c_str()); }
};

std::string FileWithPrefix(std::span<const uint8_t> bytes) {
  static const ScratchFile scratch;
  const std::string& path = scratch.path;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return {};
  std::fwrite("PADDING", 1, 7, f);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

// The input with a header that passes: magic, version, flags, index CRC.
std::vector<uint8_t> RepairedHeader(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> fixed(bytes.begin(), bytes.end());
  if (fixed.size() < bundle_format::HEADER_SIZE) return {};
  std::copy(bundle_format::MAGIC, bundle_format::MAGIC + 4, fixed.begin());
  fixed[4] = uint8_t(bundle_format::VERSION);
  fixed[5] = uint8_t(bundle_format::VERSION >> 8);
  fixed[6] = fixed[7] = 0;
  uint64_t indexSize = uint64_t(fixed[8]) | uint64_t(fixed[9]) << 8 | uint64_t(fixed[10]) << 16 | uint64_t(fixed[11]) << 24;
  if (indexSize > fixed.size() - bundle_format::HEADER_SIZE) return {};
  uint32_t crc = BundleCrc32(std::span(fixed).subspan(bundle_format::HEADER_SIZE, size_t(indexSize)));
  for (int i = 0; i < 4; ++i) fixed[20 + i] = uint8_t(crc >> (8 * i));
  return fixed;
}

// A well-formed bundle with the entries of `index`, each holding its stored bytes as they are.
std::vector<uint8_t> Rewritten(const BundleIndex& index, std::span<const uint8_t> bytes) {
  uint64_t indexSize = uint64_t(bytes[8]) | uint64_t(bytes[9]) << 8 | uint64_t(bytes[10]) << 16 | uint64_t(bytes[11]) << 24;
  const uint64_t dataStart = bundle_format::HEADER_SIZE + indexSize;
  BundleWriter writer(index.bundleName);
  for (const auto& e : index.entries) {
    if (dataStart > bytes.size() || e.offset > bytes.size() - dataStart) continue;
    const uint64_t n = std::min<uint64_t>(e.storedSize, bytes.size() - dataStart - e.offset);
    auto from = bytes.begin() + long(dataStart + e.offset);
    writer.AddAsset(e.name, e.path, e.kind, std::vector<uint8_t>(from, from + long(n)), BundleWriter::Compression::Stored);
  }
  for (const auto& d : index.dependencies) writer.AddDependency(d);
  return writer.Build();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  auto index = BundleFile::ParseIndex(bytes);
  auto memory = BundleFile::FromMemory(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  if (memory) {
    Check(index.ok());
    Check(memory.value()->index().entries.size() == index->entries.size());
    Exercise(*memory.value());
  }
  std::string path = FileWithPrefix(bytes);
  if (!path.empty()) {
    auto opened = BundleFile::Open(path, 7);
    Check(opened.ok() == memory.ok());
    if (opened) Exercise(*opened.value());
    (void)BundleFile::Open(path, 7 + size / 2);
  }
  std::vector<uint8_t> repaired = RepairedHeader(bytes);
  if (repaired.empty()) return 0;
  if (auto fixed = BundleFile::ParseIndex(repaired)) {
    if (auto opened = BundleFile::FromMemory(repaired)) Exercise(*opened.value());
    auto rewritten = BundleFile::FromMemory(Rewritten(fixed.value(), repaired));
    Check(rewritten.ok());
    Exercise(*rewritten.value());
  }
  return 0;
}
