#pragma once
// The documents the package ships and the data folder keeps a copy of (the
// resource configuration, the deferred list): read from the data folder
// when a readable copy is there, else fetched from the package; a package
// copy that cannot be fetched or parsed is fatal.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/routine/routine.h"

namespace tessera {

class AssetUpdate;

struct PackageDocument {
  // Keeps the document and returns "", or returns why the bytes are no such document.
  std::function<std::string(std::span<const uint8_t> bytes)> parse;
  // The fatal message when the package's copy does not parse.
  std::function<std::string(const std::string& url, const std::string& reason)> unreadable;
  bool fromPackage = false;          // set when the package's copy was fetched
  std::vector<uint8_t> packageBytes;  // its bytes then
};

// Fetches `name` from the package URL root.
engine::Routine FetchPackageDocument(AssetUpdate& update, std::string_view name, PackageDocument& document);
// Reads `name` from the data folder, or fetches it as above.
engine::Routine ReadOrFetchPackageDocument(AssetUpdate& update, std::string_view name, PackageDocument& document);

}  // namespace tessera
