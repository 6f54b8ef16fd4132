// Replays every input kept in the tcp_parser fuzz corpus (seeds and former
// crashers) through the fuzz target's check.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/tcp_parser/tcp_parser_check.h"

namespace tessera {
namespace {

TEST(TcpParserCorpusTest, EveryKeptInputCutsLikeTheReference) {
  const std::filesystem::path corpus = std::filesystem::path(TESSERA_SOURCE_DIR) / "fuzz/corpus/tcp_parser";
  ASSERT_TRUE(std::filesystem::is_directory(corpus));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto failure = fuzz::CheckTcpParser(bytes);
    EXPECT_FALSE(failure.has_value()) << entry.path().filename() << ": " << failure.value_or("");
    ++files;
  }
  EXPECT_GE(files, 5);
}

}  // namespace
}  // namespace tessera
