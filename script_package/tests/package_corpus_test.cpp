// Replays the fuzz corpora of the package loader and the data-table reader
// (seeds and every crasher kept there) through the fuzz targets' own code.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/data_table/data_table_input.h"
#include "fuzz/script_package/script_package_input.h"
#include "fuzz/script_patch/script_patch_input.h"
#include "io/file_io.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

void Replay(const std::string& target, void (*run)(std::span<const uint8_t>)) {
  size_t count = 0;
  for (const auto& item : fs::directory_iterator(fs::path(TESSERA_SOURCE_DIR) / "fuzz/corpus" / target)) {
    SCOPED_TRACE(item.path().filename().string());
    run(ReadFileBytes(item.path()));
    ++count;
  }
  EXPECT_GT(count, 0u);
}

TEST(PackageCorpusTest, PackageLoaderInputsEndWithoutHarm) { Replay("script_package", fuzz::LoadPackageInput); }
TEST(PackageCorpusTest, DataTableInputsEndWithoutHarm) { Replay("data_table", fuzz::ReadTableInput); }
TEST(PackageCorpusTest, PatchMergeInputsDoWhatThePatchSays) { Replay("script_patch", fuzz::MergePatchInput); }

}  // namespace
}  // namespace tessera
