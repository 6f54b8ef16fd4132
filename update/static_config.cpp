/*
 * Looks up this build in the blacklist and derives the update type and login server from the entry
 * found. Both answers go through BlackInfo, which remembers its match, so one object is meant to
 * serve one build.
 */
#include "update/static_config.h"

#include "logging/game_debug.h"
#include "update/json_record.h"

namespace tessera {

ReadResult<StaticConfig> StaticConfig::Parse(std::string_view json) { return ReadJsonRecord<StaticConfig>(json); }

const blackInfo* StaticConfig::BlackInfo(const BuildIdentity& build) {
  // The match is kept as an index, which stays meaningful when the object is copied; the size test
  // covers a public list that has since become shorter.
  if (matched_ && *matched_ < blacklist.size()) return &blacklist[*matched_];
  GameDebug::Log("CheckCenterServer channel=" + build.channel + " sunchannel=" + build.subChannel +
                 " svn=" + std::to_string(build.svnVersion) + " gametype=" + build.gameType);
  if (blacklist.empty()) {
    GameDebug::Log("更新黑名单为空");
    return nullptr;
  }
  for (size_t i = 0; i < blacklist.size(); ++i) {
    const blackInfo& e = blacklist[i];
    if (e.gameType == build.gameType && e.svnVersion == build.svnVersion &&
        (e.channel == "*" || e.channel == build.channel) && (e.subChannel == "*" || e.subChannel == build.subChannel)) {
      matched_ = i;
      return &e;
    }
  }
  return nullptr;
}

int StaticConfig::UpdateType(const BuildIdentity& build) {
  const blackInfo* e = BlackInfo(build);
  return e ? e->updateType : 1;
}

std::string StaticConfig::CenterServerUrl(const BuildIdentity& build) {
  const blackInfo* e = BlackInfo(build);
  return e ? e->centerServerUrl : std::string();
}

}  // namespace tessera
