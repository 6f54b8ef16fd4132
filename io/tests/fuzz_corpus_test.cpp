// Replays the fuzz corpora (seeds and every crasher kept there) through the
// same code the fuzz targets run, so a fixed fault stays fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "fuzz/zip_extract/zip_extract_input.h"
#include "fuzz/zstd_delta/zstd_delta_input.h"
#include "io/file_io.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

// Only regular files directly inside the target's folder are listed, in whatever order the file
// system gives. A missing folder makes directory_iterator throw, which fails the test.
std::vector<fs::path> CorpusFiles(const std::string& target) {
  std::vector<fs::path> files;
  for (const auto& item : fs::directory_iterator(fs::path(TESSERA_SOURCE_DIR) / "fuzz/corpus" / target)) {
    if (item.is_regular_file()) files.push_back(item.path());
  }
  return files;
}

TEST(FuzzCorpusTest, ZipExtractInputsEndWithoutHarm) {
  auto files = CorpusFiles("zip_extract");
  // Without this check an empty corpus would let the loop pass while running no input.
  ASSERT_FALSE(files.empty());
  // The process id keeps runs that overlap on one machine out of each other's folder.
  fs::path work = fs::temp_directory_path() / ("tessera_zip_corpus_" + std::to_string(getpid()));
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    // Nothing is expected of the result: the test passes when each input returns without a crash
    // or an escaped exception.
    fuzz::ExtractOneInput(ReadFileBytes(file), work);
  }
}

TEST(FuzzCorpusTest, DeltaInputsAreAppliedOrRefusedWithoutHarm) {
  auto files = CorpusFiles("zstd_delta");
  ASSERT_FALSE(files.empty());
  fs::path work = fs::temp_directory_path() / ("tessera_delta_corpus_" + std::to_string(getpid()));
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    auto failure = fuzz::CheckZstdDeltaInput(ReadFileBytes(file), work);
    EXPECT_FALSE(failure.has_value()) << failure.value_or("");
  }
}

}  // namespace
}  // namespace tessera
