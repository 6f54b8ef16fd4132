#pragma once
// Ed25519 signatures of the update documents (version manifest, static
// configuration, resource configurations, script manifest). A document's
// signature is a detached file beside it: its name with ".sig" appended,
// holding the Base64 text of the 64-byte signature over the document's
// bytes exactly as served. The client's public key is a build setting
// ("manifestPublicKey": Base64 of the 32 raw key bytes); the private key
// stays with the publisher (a PKCS#8 PEM file made by `tessera-pack keygen`).
// To rotate the key, a package carries the new key beside the old one
// ("manifestPublicKeys"); once every player has it, documents are signed
// with the new key alone and the old one can leave the next package.
//
// Stateless and thread-safe (OpenSSL EVP).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessera {

class ManifestSignature {
 public:
  static constexpr std::string_view SUFFIX = ".sig";
  using PublicKey = std::array<uint8_t, 32>;

  // Base64 of 32 bytes; nullopt (with the reason in `error`) otherwise.
  static std::optional<PublicKey> ParsePublicKey(std::string_view base64, std::string* error = nullptr);
  static std::string PublicKeyText(const PublicKey& key);

  // Empty when `signatureText` is a valid signature of `document` under
  // `key`; otherwise the reason ("not Base64", "wrong length", "does not match").
  static std::string Verify(std::span<const uint8_t> document, std::string_view signatureText, const PublicKey& key);
  // Empty when the signature is valid under one of `keys`; otherwise the
  // reason of the last key tried.
  static std::string VerifyAny(std::span<const uint8_t> document, std::string_view signatureText,
                               std::span<const PublicKey> keys);

  // Publisher side. The Base64 signature text of `document`; throws
  // std::runtime_error when `privateKeyPem` is not an Ed25519 private key.
  static std::string Sign(std::span<const uint8_t> document, std::string_view privateKeyPem);

  struct KeyPair {
    std::string privateKeyPem;  // PKCS#8 PEM
    PublicKey publicKey;
  };
  static KeyPair Generate();
  // The public half of a PEM private key; throws std::runtime_error.
  static PublicKey PublicKeyOf(std::string_view privateKeyPem);
};

}  // namespace tessera
