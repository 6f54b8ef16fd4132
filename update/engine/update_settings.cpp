#include "update/engine/update_settings.h"

#include "update/engine/update_build_settings.h"

namespace tessera {

UpdateSettings UpdateSettings::WithPublicKey(std::string_view base64) {
  return WithPublicKeys({std::string(base64)});
}

UpdateSettings UpdateSettings::WithPublicKeys(const std::vector<std::string>& base64Keys) {
  UpdateSettings settings;
  for (const std::string& base64 : base64Keys) {
    if (base64.empty()) continue;
    std::string error;
    auto key = ManifestSignature::ParsePublicKey(base64, &error);
    if (!key) {
      settings.manifestPublicKeys.clear();
      settings.manifestKeyError = "the manifest public key is unusable: " + error;
      return settings;
    }
    settings.manifestPublicKeys.push_back(*key);
  }
  return settings;
}

// The build's keys: "manifestPublicKey" first, then "manifestPublicKeys",
// joined by commas when configured.
UpdateSettings UpdateSettings::BuiltIn() {
  std::vector<std::string> keys{TESSERA_MANIFEST_PUBLIC_KEY};
  std::string_view more = TESSERA_MANIFEST_PUBLIC_KEYS;
  while (!more.empty()) {
    size_t comma = more.find(',');
    keys.emplace_back(more.substr(0, comma));
    more = comma == std::string_view::npos ? std::string_view() : more.substr(comma + 1);
  }
  return WithPublicKeys(keys);
}

}  // namespace tessera
