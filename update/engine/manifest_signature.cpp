/*
 * Signs documents and checks their signatures with Ed25519 through OpenSSL's EVP calls. Public
 * keys travel as 32 raw bytes and private keys as PEM text, and both become an EVP_PKEY only for
 * the length of a call. The checking side reports a problem as text, with an empty string for
 * success, while signing and key handling throw. The OpenSSL objects are held in unique_ptr, so
 * early returns and exceptions free them too.
 */
#include "update/engine/manifest_signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "io/base64.h"

namespace tessera {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

KeyPtr ReadPrivateKey(std::string_view pem) {
  // The BIO reads straight from the memory of `pem`, which must stay alive meanwhile. The length
  // is passed because a string_view need not end in a null.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  KeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  // PEM_read_bio_PrivateKey also accepts other kinds of key, such as RSA, so the type is checked
  // separately.
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
    throw std::runtime_error("not an Ed25519 private key in PEM form");
  }
  return key;
}

ManifestSignature::PublicKey RawPublic(EVP_PKEY* key) {
  ManifestSignature::PublicKey raw{};
  // `length` goes in as the room in the buffer and comes back as the bytes written.
  size_t length = raw.size();
  if (EVP_PKEY_get_raw_public_key(key, raw.data(), &length) != 1 || length != raw.size()) {
    throw std::runtime_error("cannot read the Ed25519 public key");
  }
  return raw;
}

}  // namespace

std::optional<ManifestSignature::PublicKey> ManifestSignature::ParsePublicKey(std::string_view base64,
                                                                             std::string* error) {
  std::vector<uint8_t> bytes;
  try {
    bytes = Base64Decode(base64);
  } catch (const std::exception& e) {
    if (error) *error = std::string("the public key is not Base64: ") + e.what();
    return std::nullopt;
  }
  // Must come before the copy below, which writes into a fixed array of 32 bytes without checking
  // bounds.
  if (bytes.size() != 32) {
    if (error) *error = "the public key must be 32 bytes, not " + std::to_string(bytes.size());
    return std::nullopt;
  }
  PublicKey key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

std::string ManifestSignature::PublicKeyText(const PublicKey& key) { return Base64Encode(key); }

std::string ManifestSignature::Verify(std::span<const uint8_t> document, std::string_view signatureText,
                                      const PublicKey& key) {
  std::vector<uint8_t> signature;
  try {
    signature = Base64Decode(signatureText);
  } catch (const std::exception&) {
    return "the signature is not Base64";
  }
  if (signature.size() != 64) return "the signature has the wrong length";
  KeyPtr pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  // No digest is named because Ed25519 does its own hashing. It also takes the message in one
  // piece, hence the one-shot EVP_DigestVerify rather than update and final calls.
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
    return "the public key cannot be used";
  }
  // Only 1 means a match. A mismatch gives 0 and other errors may give a negative value, so
  // testing for non-zero would accept a failed check.
  int ok = EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), document.data(), document.size());
  return ok == 1 ? std::string() : "the signature does not match the document";
}

std::string ManifestSignature::VerifyAny(std::span<const uint8_t> document, std::string_view signatureText,
                                         std::span<const PublicKey> keys) {
  // Stays the answer when `keys` is empty, so a document is refused when there is nothing to check
  // it with.
  std::string problem = "no public key to check the signature";
  for (const PublicKey& key : keys) {
    problem = Verify(document, signatureText, key);
    if (problem.empty()) break;
  }
  return problem;
}

std::string ManifestSignature::Sign(std::span<const uint8_t> document, std::string_view privateKeyPem) {
  KeyPtr key = ReadPrivateKey(privateKeyPem);
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  std::vector<uint8_t> signature(64);
  size_t length = signature.size();
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), signature.data(), &length, document.data(), document.size()) != 1 || length != 64) {
    throw std::runtime_error("Ed25519 signing failed");
  }
  return Base64Encode(signature);
}

ManifestSignature::KeyPair ManifestSignature::Generate() {
  KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) throw std::runtime_error("Ed25519 key generation failed");
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  // No cipher or passphrase is given, so the PEM text holds the key unencrypted and ReadPrivateKey
  // can read it back without a passphrase.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    throw std::runtime_error("cannot write the private key");
  }
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  // `data` points into the BIO's own buffer and has no terminating null, so it is copied by size
  // before the BIO is freed on return.
  return {std::string(data, static_cast<size_t>(size)), RawPublic(key.get())};
}

ManifestSignature::PublicKey ManifestSignature::PublicKeyOf(std::string_view privateKeyPem) {
  // The temporary key lives until the end of the full expression, so the raw pointer stays valid
  // throughout RawPublic.
  return RawPublic(ReadPrivateKey(privateKeyPem).get());
}

}  // namespace tessera
