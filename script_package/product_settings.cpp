/*
 * Supplies the script cipher key, either compiled in or parsed from JSON at run time.
 * LoadProductSettings reads the bytes and hands them to ParseProductSettings, which accepts a key
 * only after CheckLuaKey. Failures on that path come back as text in the result, not as
 * exceptions.
 */
#include "script_package/product_settings.h"

#include "script_package/product_build_settings.h"
#include "io/file_io.h"
#include "io/json_helper.h"

namespace tessera {
namespace {

struct ProductSettingsJson {
  std::string luaKey;
  TESSERA_JSON_FIELDS(luaKey)
};

}  // namespace

const ProductSettings& BuiltInProductSettings() {
  // Built on the first call and kept until the program ends, so references and views into it
  // remain valid.
  static const ProductSettings settings{TESSERA_BUILT_IN_LUA_KEY};
  return settings;
}

std::string CheckLuaKey(std::string_view key) {
  if (key.size() != 15) return "luaKey must be 15 characters, not " + std::to_string(key.size());
  for (char c : key) {
    // Bytes from 0x80 up fail whether char is signed (negative, below 0x20) or unsigned (above
    // 0x7E).
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return "luaKey must be printable ASCII other than \" and \\";
  }
  return {};
}

ProductSettingsResult ParseProductSettings(std::string_view json) {
  ProductSettingsResult result;
  try {
    auto parsed = JsonHelper::Parse<ProductSettingsJson>(json);
    if (std::string problem = CheckLuaKey(parsed.luaKey); !problem.empty()) {
      // settings stays empty here, so the result tests false.
      result.error = "product settings: " + problem;
      return result;
    }
    result.settings = ProductSettings{std::move(parsed.luaKey)};
  } catch (const std::exception& e) {
    result.error = std::string("product settings: ") + e.what();
  }
  return result;
}

ProductSettingsResult LoadProductSettings(const std::string& path) {
  try {
    auto bytes = ReadFileBytes(path);
    return ParseProductSettings(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const std::exception& e) {
    return {std::nullopt, std::string("product settings: ") + e.what()};
  }
}

}  // namespace tessera
