#pragma once
// UpdateSettings: how the update engine treats the network and the
// documents it downloads. BuiltIn() gives the build's own settings: the
// manifest public keys of settings/update.json, compiled in.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/engine/manifest_signature.h"

namespace tessera {

struct UpdateSettings {
  // A transfer that receives no byte for this long (unscaled engine time)
  // is given up as a failed attempt and retried.
  double stallSeconds = 30;
  // A transfer that receives fewer than `minBytesPerSecond` on average over
  // a window of `rateWindowSeconds` (unscaled engine time) is given up as a
  // failed attempt too: a trickle is no better than silence. 0 = no check.
  uint64_t minBytesPerSecond = 4096;
  double rateWindowSeconds = 30;
  // Each wait between retries is the spacing plus this share of it, drawn
  // per wait from 0 up to 1, so clients that failed together (a CDN
  // outage) do not come back in step. Empty: a random draw.
  std::function<double()> retryJitter;
  // The most an update document (manifest, configuration, signature) may be.
  uint64_t maxDocumentBytes = uint64_t(16) << 20;
  // The most a zipped resource's entry may unpack to.
  uint64_t maxUnpackedBytes = uint64_t(2) << 30;
  // Downloaded documents must carry a valid signature under one of these
  // keys: a package that carries the old key and the new one accepts
  // documents of either while the publisher moves from one to the other.
  std::vector<ManifestSignature::PublicKey> manifestPublicKeys;
  // Set when a configured key could not be read: every document is then
  // refused with this reason rather than used unchecked.
  std::string manifestKeyError;

  // The most a resource's body may be: its configured size when known.
  static uint64_t ResourceBodyLimit(int64_t configuredSize) {
    return configuredSize > 0 ? uint64_t(configuredSize) : uint64_t(1) << 30;
  }

  bool SignaturesRequired() const { return !manifestPublicKeys.empty() || !manifestKeyError.empty(); }

  // The settings with the key given as Base64 text (empty: unsigned).
  static UpdateSettings WithPublicKey(std::string_view base64);
  // The settings with every key of `base64Keys` (empty texts are skipped;
  // none at all: unsigned).
  static UpdateSettings WithPublicKeys(const std::vector<std::string>& base64Keys);
  static UpdateSettings BuiltIn();
};

}  // namespace tessera
