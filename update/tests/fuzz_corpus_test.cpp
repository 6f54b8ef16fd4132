// Replays the fuzz targets' corpora (seeds and the crashers found since)
// through the readers: each input is read, rejected or described without a
// crash, and what reads writes back to the same configuration.

#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/res_delta_config/res_delta_config_input.h"
#include "io/file_io.h"
#include "update/andriod_update_info.h"
#include "update/internal_res_config.h"
#include "update/mini_res_config.h"
#include "update/res_config.h"
#include "update/res_config_text.h"
#include "update/script_version.h"
#include "update/static_config.h"
#include "update/version_config.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

// Throws when the folder does not exist, which fails the calling test.
std::vector<std::vector<uint8_t>> Corpus(const char* target) {
  std::vector<std::vector<uint8_t>> inputs;
  for (const auto& item : fs::directory_iterator(fs::path(TESSERA_SOURCE_DIR) / "fuzz/corpus" / target)) {
    inputs.push_back(ReadFileBytes(item.path()));
  }
  return inputs;
}

TEST(FuzzCorpus, ResourceConfigurationFamily) {
  auto inputs = Corpus("res_config");
  // Without this an empty folder would let the loop pass with nothing tested.
  ASSERT_FALSE(inputs.empty());
  int read = 0;
  for (const auto& bytes : inputs) {
    // Each input is tried both as plain and as compressed data, since the corpus does not say
    // which it is.
    for (bool compressed : {false, true}) {
      if (auto config = ResConfig::ReadFile(bytes, compressed)) {
        ++read;
        // The serialised form is read as uncompressed even when the input was compressed.
        auto again = ResConfig::ReadFile(config->SerializeToMemoryStream(), false);
        ASSERT_TRUE(again);
        EXPECT_EQ(again.value(), config.value());
        // The result is dropped: the point is that the walk returns for each bundle, whatever the
        // input lists as dependencies.
        for (const ResInfo& info : config->Manifest) (void)config->GetAllDependencies(info.bundleName);
      }
    }
    (void)internalResConfig::ReadFile(bytes, true);
    (void)DescribeConfigFile(bytes);
  }
  // Rejecting an input is allowed, but if all were rejected the round trip above would never have
  // run.
  EXPECT_GT(read, 0);
}

TEST(FuzzCorpus, UpdateJsonReaders) {
  for (const auto& bytes : Corpus("update_json")) {
    // The text starts at the second byte, so an empty input must be skipped: its size minus one
    // would wrap around to a huge length.
    if (bytes.empty()) continue;
    std::string_view text(reinterpret_cast<const char*>(bytes.data() + 1), bytes.size() - 1);
    // The lookups run only on what was parsed, to exercise them with odd but readable data.
    if (auto c = StaticConfig::Parse(text)) (void)c->UpdateType({"ch", "sub", "rpg", 100});
    (void)VersionConfig::Parse(text);
    if (auto s = ScriptVersion::Parse(text)) (void)s->GetPatchList(0, 10);
    (void)AndriodUpdateInfo::Parse(text);
    (void)MiniResConfig::ReadFile(std::span(bytes).subspan(1), false);
  }
}

TEST(FuzzCorpus, DeltaDocumentReader) {
  auto inputs = Corpus("res_delta_config");
  ASSERT_FALSE(inputs.empty());
  for (const auto& bytes : inputs) {
    // The check returns a description of what went wrong, or nothing when the input passes.
    auto failure = fuzz::CheckResDeltaConfigInput(bytes);
    EXPECT_FALSE(failure.has_value()) << failure.value_or("");
  }
}

}  // namespace
}  // namespace tessera
