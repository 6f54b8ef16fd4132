#pragma once
// LanManager: translation of the framework's own texts (launcher, update and
// error messages, written in Simplified Chinese) for the player's language.
// The table ships in the package as "Textures/GameLanData.txt", a JSON array
// of {"cn": ..., "tw": ..., "en": ...}; the Simplified Chinese text is the
// key, a later entry with the same key replaces an earlier one.
//
// Static state, main thread only; cleared when the engine is torn down.

#include <string>
#include <string_view>
#include <unordered_map>

#include "io/json_helper.h"

namespace tessera {

struct LanDataTxt {
  std::string cn;  // Simplified Chinese, the key
  std::string tw;  // Traditional Chinese
  std::string en;  // English

  TESSERA_JSON_FIELDS(cn, tw, en)
  bool operator==(const LanDataTxt&) const = default;
};

class LanManager {
 public:
  static constexpr std::string_view GameLanFileName = "Textures/GameLanData.txt";
  // The persisted preference that holds the scripts' language choice.
  static constexpr std::string_view LAN_PREF_KEY = "lan";

  // Loads the table from the package. A missing file leaves it empty; a
  // malformed one is logged and leaves what was stored before.
  static void Init();
  // Adds the entries of a table in the file's JSON form; false (and the
  // reason logged) when the text is not such a table.
  static bool LoadTable(std::string_view json);

  // The preference "lan" when set; otherwise "cn" for a Chinese or
  // Simplified Chinese system language, "tw" for Traditional Chinese and
  // "en" for every other one.
  static std::string GetLan();
  // The translation of `text` for the current language: unchanged for "cn",
  // for a text without entry, for another language code, and when the
  // entry has no translation for the language.
  static std::string GetStringLan(std::string_view text);

  static const std::unordered_map<std::string, LanDataTxt>& lanText();
  static void Reset();
};

}  // namespace tessera
