/*
 * Fills a per-engine table from the packaged file and answers lookups from it. Init reads the file
 * and hands its text to LoadTable, which merges the entries into what the table already holds.
 * GetStringLan asks GetLan for the language on each call, so a changed preference takes effect
 * with the next lookup. While the table is empty, a lookup returns the text it was given.
 */
#include "ui/lan_manager.h"

#include <filesystem>
#include <vector>

#include "engine/core/per_engine.h"
#include "logging/game_debug.h"
#include "engine/engine.h"
#include "update/config_file.h"
#include "update/json_record.h"

namespace tessera {
namespace {

struct LanTable {
  std::unordered_map<std::string, LanDataTxt> table;
};

std::unordered_map<std::string, LanDataTxt>& Table() { return engine::PerEngine<LanTable>().table; }

}  // namespace

void LanManager::Init() {
  auto* engine = engine::Engine::TryCurrent();
  if (!engine) return;
  std::filesystem::path file =
      std::filesystem::path(engine->application().streamingAssetsPath()) / std::string(GameLanFileName);
  std::error_code ec;
  // The error_code overload gives false on a failed query instead of throwing.
  if (!std::filesystem::is_regular_file(file, ec)) return;
  auto text = ReadConfigText(file);
  if (!text) {
    GameDebug::LogError(text.error());
    return;
  }
  LoadTable(text.value());
}

bool LanManager::LoadTable(std::string_view json) {
  auto entries = ReadJsonRecord<std::vector<LanDataTxt>>(json);
  if (!entries) {
    GameDebug::LogError(std::string(GameLanFileName) + ": " + entries.error());
    return false;
  }
  auto& table = Table();
  for (auto& entry : entries.value()) {
    // A copy, since moving cn into the key would leave the stored entry without its own cn.
    std::string key = entry.cn;
    table[std::move(key)] = std::move(entry);
  }
  return true;
}

std::string LanManager::GetLan() {
  auto* engine = engine::Engine::TryCurrent();
  if (!engine) return "en";
  std::string lan = engine->prefs().GetString(std::string(LAN_PREF_KEY));
  if (!lan.empty()) return lan;
  const std::string& system = engine->application().systemLanguage();
  if (system == "Chinese" || system == "ChineseSimplified") return "cn";
  if (system == "ChineseTraditional") return "tw";
  return "en";
}

std::string LanManager::GetStringLan(std::string_view text) {
  std::string lan = GetLan();
  if (lan == "cn") return std::string(text);
  const auto& table = Table();
  auto it = table.find(std::string(text));
  if (it != table.end()) {
    // Points into the table entry, so only the text finally returned is copied.
    const std::string* translated = lan == "en" ? &it->second.en : lan == "tw" ? &it->second.tw : nullptr;
    if (translated && !translated->empty()) return *translated;
  }
  return std::string(text);
}

const std::unordered_map<std::string, LanDataTxt>& LanManager::lanText() { return Table(); }

void LanManager::Reset() { Table().clear(); }

}  // namespace tessera
