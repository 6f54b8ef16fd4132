// Feeds arbitrary text to every reader of outside JSON in the update path
// and the translation table: the static configuration (and its blacklist),
// the version manifest, the script manifest (and its patch chains), the
// pre-supplied update information, the build settings, the deferred-resource
// list and the translation table. The first byte picks the reader, so the
// corpus can hold a seed for each; the rest is the text.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "logging/crasheye.h"
#include "ui/lan_manager.h"
#include "update/andriod_update_info.h"
#include "update/game_config.h"
#include "update/game_setting_data.h"
#include "update/json_record.h"
#include "update/mini_res_config.h"
#include "update/script_version.h"
#include "update/static_config.h"
#include "update/version_config.h"

using namespace tessera;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 8) {
    case 0:
      if (auto c = StaticConfig::Parse(text)) {
        (void)c->UpdateType({"ch", "sub", "rpg", 100});
        (void)c->CenterServerUrl({"*", "*", "", 0});
      }
      break;
    case 1:
      if (auto v = VersionConfig::Parse(text)) (void)v->ToString();
      break;
    case 2:
      if (auto s = ScriptVersion::Parse(text)) {
        (void)s->GetPatchList(0, 10);
        (void)s->GetPatchList(-5, 1 << 30);
      }
      break;
    case 3:
      if (auto u = AndriodUpdateInfo::Parse(text); u && u->cndUrls) (void)StaticConfig::Parse(*u->cndUrls);
      break;
    case 4:
      if (auto g = ReadJsonRecord<GameSettingData>(text)) (void)JsonHelper::ToJson(g.value());
      GameConfig::Load(text);
      break;
    case 5:
      (void)MiniResConfig::ReadFile(std::span(data + 1, size - 1), false);
      (void)MiniResConfig::ReadFile(std::span(data + 1, size - 1), true);
      break;
    case 6:
      LanManager::Reset();
      LanManager::LoadTable(text);
      (void)LanManager::GetStringLan("重试");
      break;
    default:
      (void)ReadJsonRecord<std::vector<LanDataTxt>>(text);
      break;
  }
  Crasheye::Reset();  // logged errors are kept there; one input's must not pile up across runs
  return 0;
}
