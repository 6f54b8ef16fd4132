// Feeds arbitrary bytes to the readers of the resource configuration family:
// the resource configuration (raw and as a zlib stream), the package offsets
// and the readable-text tool. Whatever reads must write back to bytes that
// read as the same configuration, and survive dependency lists of its
// entries.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "update/internal_res_config.h"
#include "update/res_config.h"
#include "update/res_config_text.h"

namespace {

using namespace tessera;

void Check(bool condition) {
  if (!condition) std::abort();
}

void Exercise(const ResConfig& config) {
  auto again = ResConfig::ReadFile(config.SerializeToMemoryStream(), false);
  Check(again && again.value() == config);
  size_t visited = 0;
  for (const ResInfo& info : config.Manifest) {
    if (++visited > 64) break;
    auto all = config.GetAllDependencies(info.bundleName);
    Check(all.size() <= ResConfig::MAX_DEPENDENCY_LIST);
    (void)info.GetRemotePath("res");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  if (auto raw = ResConfig::ReadFile(bytes, false)) Exercise(raw.value());
  if (auto packed = ResConfig::ReadFile(bytes, true)) Exercise(packed.value());
  if (auto offsets = internalResConfig::ReadFile(bytes, false)) {
    auto again = internalResConfig::ReadFile(offsets->SerializeToMemoryStream(), false);
    Check(again.ok() && again->Manifest.size() == offsets->Manifest.size());
  }
  (void)DescribeConfigFile(bytes);
  if (size >= 2) (void)DescribeResConfigUpdate(bytes.subspan(0, size / 2), bytes.subspan(size / 2));
  return 0;
}
