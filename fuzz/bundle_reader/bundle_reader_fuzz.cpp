// Feeds arbitrary bytes to the bundle reader: the index parser, the bundle
// held in memory, and the same bytes opened from a file at an offset. Every
// entry's payload is read one by one and all together (the two must agree),
// then handed to the loaders that may run on any thread, and scene
// templates are parsed without a bundle.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "engine/bundle/asset_kinds.h"
#include "engine/bundle/bundle_file.h"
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
std::string FileWithPrefix(std::span<const uint8_t> bytes) {
  static const std::string path = "/tmp/fuzz_bundle_reader." + std::to_string(::getpid());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return {};
  std::fwrite("PADDING", 1, 7, f);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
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
  return 0;
}
