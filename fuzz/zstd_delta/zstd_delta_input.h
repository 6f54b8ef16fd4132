#pragma once
// One fuzz input of the binary delta code. The first byte picks the form:
//   even: apply. Bytes 1-2 (little-endian) are the base's length, bytes 3-4
//         the result's bound in units of 16 bytes (as the client bounds it by
//         the size the delta document names); the base follows, the rest is
//         the delta.
//   odd:  round trip. Bytes 1-2 are the base's length; the base follows, the
//         rest is the target. Its delta must restore it exactly and exceed a
//         bound one byte short of it.
// A delta that is refused must be refused with DeltaError; one that applies
// must report the size, MD5 and CRC of what it wrote, within its bound; and
// nothing may land in `work` but the delta and the result. Returns what went
// wrong, if anything. Shared by the fuzz target and the corpus test.

#include <libdeflate.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "io/file_io.h"
#include "io/md5_hashing.h"
#include "io/zstd_delta.h"

namespace tessera::fuzz {

namespace zstd_delta_detail {

inline std::optional<std::string> CheckResult(const AppliedDelta& applied, const std::filesystem::path& out,
                                              uint64_t maxBytes) {
  std::vector<uint8_t> written = ReadFileBytes(out);
  if (applied.size > maxBytes) return "the result exceeds its bound";
  if (applied.size != written.size()) return "the reported size is not the written one";
  if (applied.md5 != MD5Hashing::HashBytes(written)) return "the reported MD5 is not the written file's";
  if (applied.crc != libdeflate_crc32(0, written.data(), written.size())) return "the reported CRC is not the written file's";
  return std::nullopt;
}

inline std::optional<std::string> CheckOnlyTheResult(const std::filesystem::path& work) {
  for (const auto& item : std::filesystem::directory_iterator(work)) {
    auto name = item.path().filename();
    if (name != "delta" && name != "out") return "a file landed beside the result: " + name.string();
  }
  return std::nullopt;
}

inline std::optional<std::string> Apply(std::span<const uint8_t> base, std::span<const uint8_t> delta,
                                        uint64_t maxBytes, const std::filesystem::path& work,
                                        std::vector<uint8_t>* expected) {
  WriteFileBytes(work / "delta", delta);
  try {
    AppliedDelta applied = ApplyZstdDelta(base, work / "delta", work / "out", maxBytes);
    if (auto wrong = CheckResult(applied, work / "out", maxBytes)) return wrong;
    if (expected && ReadFileBytes(work / "out") != *expected) return "the delta does not restore its target";
  } catch (const DeltaError&) {
    if (expected) return "a delta of the round trip is refused";
  }
  return CheckOnlyTheResult(work);
}

}  // namespace zstd_delta_detail

inline std::optional<std::string> CheckZstdDeltaInput(std::span<const uint8_t> data,
                                                      const std::filesystem::path& work) {
  using namespace zstd_delta_detail;
  if (data.size() < 5) return std::nullopt;
  bool roundTrip = data[0] & 1;
  auto rest = data.subspan(5);
  size_t baseLength = (data[1] | size_t(data[2]) << 8) % (rest.size() + 1);
  uint64_t maxBytes = (data[3] | uint64_t(data[4]) << 8) * 16;
  auto base = rest.first(baseLength);
  auto tail = rest.subspan(baseLength);

  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);
  std::filesystem::create_directories(work);
  std::optional<std::string> wrong;
  if (!roundTrip) {
    wrong = Apply(base, tail, maxBytes, work, nullptr);
  } else {
    std::vector<uint8_t> target(tail.begin(), tail.end());
    std::vector<uint8_t> delta = MakeZstdDelta(base, target);
    wrong = Apply(base, delta, target.size(), work, &target);
    if (!wrong && !target.empty()) {
      try {
        (void)ApplyZstdDelta(base, work / "delta", work / "out", target.size() - 1);
        wrong = "a result one byte over its bound is accepted";
      } catch (const DeltaError&) {
      }
    }
  }
  std::filesystem::remove_all(work, ignored);
  return wrong;
}

}  // namespace tessera::fuzz
