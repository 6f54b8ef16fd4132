#pragma once
// One fuzz input of the zip extractor: the bytes are opened as an archive
// and extracted under `work`/out with a 4 MiB cap. Errors are expected; a
// crash, a hang or a file outside `work`/out is a fault. Shared by the fuzz
// target and the test that replays the corpus.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <vector>

#include "io/zip_archive.h"
#include "io/zip_extract.h"

namespace tessera::fuzz {

inline void ExtractOneInput(std::span<const uint8_t> data, const std::filesystem::path& work) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(work / "out");
  try {
    ZipReader reader = ZipReader::OpenMemory(std::vector<uint8_t>(data.begin(), data.end()));
    ExtractArchive(reader, work / "out", {.maxTotalBytes = 4u << 20});
  } catch (const std::exception&) {
    // a clear error is the expected answer to bad input
  }
  for (const auto& item : fs::directory_iterator(work)) {
    if (item.path().filename() != "out") std::abort();  // something landed outside the target
  }
  fs::remove_all(work, ec);
}

}  // namespace tessera::fuzz
