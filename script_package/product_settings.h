#pragma once
// The product settings the script package needs: the script cipher key
// (LUA_KEY). Their one source is settings/product.json; the client build
// compiles them in (BuiltInProductSettings), and tools read the same file at
// run time (LoadProductSettings). The key is a secret of the package
// format: never log it.

#include <optional>
#include <string>
#include <string_view>

namespace tessera {

struct ProductSettings {
  std::string luaKey;  // 15 printable ASCII characters; its UTF-8 bytes are the cipher key
};

// The values compiled from settings/product.json.
const ProductSettings& BuiltInProductSettings();

struct ProductSettingsResult {
  std::optional<ProductSettings> settings;
  std::string error;
  explicit operator bool() const { return settings.has_value(); }
};

// Parses the JSON object of settings/product.json ("luaKey").
ProductSettingsResult ParseProductSettings(std::string_view json);
ProductSettingsResult LoadProductSettings(const std::string& path);

// Empty when `key` is a valid script cipher key, else what is wrong with it.
std::string CheckLuaKey(std::string_view key);

}  // namespace tessera
