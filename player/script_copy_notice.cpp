/*
 * Reads both script packages whole and compares their bytes; the file times only pick the wording
 * of the line.
 */
#include "player/script_copy_notice.h"

#include <fstream>
#include <iterator>

namespace tessera::player {
namespace {

std::optional<std::string> Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that can't be opened gives nullopt, while an empty one gives an empty string.
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::optional<std::string> ScriptCopyNotice(const std::filesystem::path& packageFolder,
                                            const std::filesystem::path& dataFolder) {
  if (packageFolder.empty() || dataFolder.empty()) return std::nullopt;
  const auto packaged = packageFolder / "script";
  const auto copied = dataFolder / "script";
  auto packagedBytes = Bytes(packaged);
  auto copiedBytes = Bytes(copied);
  if (!packagedBytes || !copiedBytes || *packagedBytes == *copiedBytes) return std::nullopt;
  // With the error_code overloads a failed time query doesn't throw; a failure on either side, or
  // equal times, words the line as "differs".
  std::error_code ec1, ec2;
  const bool packageNewer = std::filesystem::last_write_time(packaged, ec1) > std::filesystem::last_write_time(copied, ec2);
  return std::string("scripts: running the data folder's copy ") + copied.string() + ", not the package's, which " +
         (!ec1 && !ec2 && packageNewer ? "is newer" : "differs") + " (--fresh starts with an empty data folder)";
}

}  // namespace tessera::player
