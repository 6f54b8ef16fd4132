/*
 * Hashes text, raw bytes or files and returns the digest as hex text. The in-memory forms hash in
 * one call, while HashFile feeds a Digest piece by piece; both end in ToHex, where the letter case
 * is chosen for each form.
 */
#include "io/md5_hashing.h"

#include <stdexcept>

#include "logging/game_debug.h"
#include "io/byte_array.h"
#include "io/digest.h"
#include "io/file_io.h"
#include "io/hex_text.h"
#include "io/text_encoding.h"

namespace tessera {

std::string MD5Hashing::HashString(std::string_view sourceString) {
  return ToHex(Md5Of(AsBytes(sourceString)), HexCase::Lower);
}

std::string MD5Hashing::HashString(std::string_view encode, std::string_view sourceString) {
  return ToHex(Md5Of(EncodeText(sourceString, encode)), HexCase::Lower);
}

std::string MD5Hashing::HashBytes(std::span<const uint8_t> bytes) {
  return ToHex(Md5Of(bytes), HexCase::Upper);
}

std::string MD5Hashing::HashBytes(const ByteArray* byteArray) {
  if (!byteArray) throw std::invalid_argument("MD5Hashing.HashBytes: byteArray is null");
  return HashBytes(byteArray->bytes());
}

std::string MD5Hashing::HashFile(const std::filesystem::path& path) {
  try {
    Digest digest(DigestKind::MD5);
    ForEachFileChunk(path, 256 * 1024, [&](std::span<const uint8_t> chunk) { digest.Update(chunk); });
    std::array<uint8_t, 20> out{};
    size_t len = digest.End(out);
    // The buffer has 20 bytes but an MD5 digest fills 16, so only the first len bytes become text:
    // 32 digits, not 40.
    return ToHex(std::span(out).first(len), HexCase::Upper);
  } catch (const std::exception& e) {
    GameDebug::LogError(e.what());
    return {};
  }
}

std::string MD5Hashing::Sha1Signature(std::string_view str) {
  return ToHex(Sha1Of(AsBytes(str)), HexCase::Upper);
}

}  // namespace tessera
