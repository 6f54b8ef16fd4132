#include "io/digest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace tessera {
namespace {

struct MdFree {
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
struct CtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Fetched once; EVP_MD objects are immutable and shared between threads.
const EVP_MD* Algorithm(DigestKind kind) {
  // The first call fetches both algorithms, whichever is asked for. A failed fetch stays null and
  // throws only when that kind is used.
  static const std::unique_ptr<EVP_MD, MdFree> md5(EVP_MD_fetch(nullptr, "MD5", nullptr));
  static const std::unique_ptr<EVP_MD, MdFree> sha1(EVP_MD_fetch(nullptr, "SHA1", nullptr));
  const EVP_MD* md = kind == DigestKind::MD5 ? md5.get() : sha1.get();
  if (!md) throw std::runtime_error("OpenSSL offers no digest " + std::string(kind == DigestKind::MD5 ? "MD5" : "SHA1"));
  return md;
}

EVP_MD_CTX* Context(DigestKind kind) {
  thread_local std::unique_ptr<EVP_MD_CTX, CtxFree> contexts[2] = {
      std::unique_ptr<EVP_MD_CTX, CtxFree>(EVP_MD_CTX_new()), std::unique_ptr<EVP_MD_CTX, CtxFree>(EVP_MD_CTX_new())};
  EVP_MD_CTX* ctx = contexts[kind == DigestKind::MD5 ? 0 : 1].get();
  if (!ctx) throw std::bad_alloc();
  return ctx;
}

void Check(int ok) {
  if (ok != 1) throw std::runtime_error("OpenSSL digest failed");
}

}  // namespace

Digest::Digest(DigestKind kind) : kind_(kind) {
  // Initialising a used context drops its earlier state, so a Digest abandoned before End does no
  // harm to the next.
  Check(EVP_DigestInit_ex2(Context(kind_), Algorithm(kind_), nullptr));
}

void Digest::Update(std::span<const uint8_t> bytes) {
  Check(EVP_DigestUpdate(Context(kind_), bytes.data(), bytes.size()));
}

size_t Digest::End(std::span<uint8_t, 20> out) {
  // The span has room for the longer digest; MD5 fills only its first 16 bytes.
  unsigned int len = 0;
  Check(EVP_DigestFinal_ex(Context(kind_), out.data(), &len));
  return len;
}

struct DigestStream::Context {
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx{EVP_MD_CTX_new()};
};

DigestStream::DigestStream(DigestKind kind) : kind_(kind), context_(std::make_unique<Context>()) {
  if (!context_->ctx) throw std::bad_alloc();
  Check(EVP_DigestInit_ex2(context_->ctx.get(), Algorithm(kind_), nullptr));
}

DigestStream::~DigestStream() = default;

void DigestStream::Update(std::span<const uint8_t> bytes) {
  Check(EVP_DigestUpdate(context_->ctx.get(), bytes.data(), bytes.size()));
}

size_t DigestStream::End(std::span<uint8_t, 20> out) {
  unsigned int len = 0;
  Check(EVP_DigestFinal_ex(context_->ctx.get(), out.data(), &len));
  Check(EVP_DigestInit_ex2(context_->ctx.get(), Algorithm(kind_), nullptr));
  return len;
}

namespace {
// N must match the kind's digest length: for MD5 the last 4 of the 20 bytes stay zero and are cut
// off.
template <size_t N>
std::array<uint8_t, N> DigestOf(DigestKind kind, std::span<const uint8_t> bytes) {
  Digest digest(kind);
  digest.Update(bytes);
  std::array<uint8_t, 20> full{};
  digest.End(full);
  std::array<uint8_t, N> out{};
  std::copy_n(full.begin(), N, out.begin());
  return out;
}
}  // namespace

std::array<uint8_t, 16> Md5Of(std::span<const uint8_t> bytes) { return DigestOf<16>(DigestKind::MD5, bytes); }
std::array<uint8_t, 20> Sha1Of(std::span<const uint8_t> bytes) { return DigestOf<20>(DigestKind::SHA1, bytes); }

}  // namespace tessera
