// Replays every input kept in the label_markup fuzz corpus (seeds and
// former crashers) through the fuzz target's check.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/engine.h"
#include "fuzz/label_markup/label_markup_check.h"

namespace tessera {
namespace {

TEST(LabelMarkupCorpusTest, EveryKeptInputLaysOut) {
  engine::Engine engine;
  const fuzz::LabelMarkupSetup setup;
  const std::filesystem::path corpus = std::filesystem::path(TESSERA_SOURCE_DIR) / "fuzz/corpus/label_markup";
  ASSERT_TRUE(std::filesystem::is_directory(corpus));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto failure = fuzz::CheckLabelMarkup(setup, bytes);
    EXPECT_FALSE(failure.has_value()) << entry.path().filename() << ": " << failure.value_or("");
    ++files;
  }
  EXPECT_GE(files, 4);
}

}  // namespace
}  // namespace tessera
