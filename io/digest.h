#pragma once
// Raw MD5 and SHA-1 digests through OpenSSL EVP. Each thread keeps one
// digest context, so the functions are thread-safe and allocate nothing
// after the first call on a thread.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace tessera {

enum class DigestKind { MD5, SHA1 };

// Incremental digest over the calling thread's context: Begin, Update*, End.
// Only one incremental digest per kind may be open at a time on a thread.
class Digest {
 public:
  explicit Digest(DigestKind kind);
  void Update(std::span<const uint8_t> bytes);
  // Writes the digest (16 bytes for MD5, 20 for SHA-1); returns its length.
  size_t End(std::span<uint8_t, 20> out);

 private:
  DigestKind kind_;
};

// An incremental digest with a context of its own: any number may be open
// on one thread at a time (transfers that arrive interleaved).
class DigestStream {
 public:
  explicit DigestStream(DigestKind kind);
  ~DigestStream();
  DigestStream(const DigestStream&) = delete;
  DigestStream& operator=(const DigestStream&) = delete;
  void Update(std::span<const uint8_t> bytes);
  // Writes the digest; returns its length. The stream starts over afterwards.
  size_t End(std::span<uint8_t, 20> out);

 private:
  struct Context;
  DigestKind kind_;
  std::unique_ptr<Context> context_;
};

std::array<uint8_t, 16> Md5Of(std::span<const uint8_t> bytes);
std::array<uint8_t, 20> Sha1Of(std::span<const uint8_t> bytes);

}  // namespace tessera
