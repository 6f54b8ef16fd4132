/*
 * Turns Base64 key text into settings with one of three outcomes: no text leaves key and error
 * unset, a readable key is stored, and an unreadable one leaves only the error, which still makes
 * SignaturesRequired() true.
 */
#include "update/engine/update_settings.h"

#include "update/engine/update_build_settings.h"

namespace tessera {

UpdateSettings UpdateSettings::WithPublicKey(std::string_view base64) {
  UpdateSettings settings;
  if (base64.empty()) return settings;
  std::string error;
  settings.manifestPublicKey = ManifestSignature::ParsePublicKey(base64, &error);
  if (!settings.manifestPublicKey) settings.manifestKeyError = "the manifest public key is unusable: " + error;
  return settings;
}

UpdateSettings UpdateSettings::BuiltIn() { return WithPublicKey(TESSERA_MANIFEST_PUBLIC_KEY); }

}  // namespace tessera
