#pragma once
// StaticConfig: the static configuration from the configuration server
// ("staticconfig.txt"): which CDNs to use and which builds are excluded
// from updating. JSON, members by field name, absent members keep defaults.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/json_helper.h"
#include "update/read_result.h"

namespace tessera {

// One blacklist entry: the builds it matches and what they do instead.
struct blackInfo {
  std::string gameType;         // must equal the channel SDK's game type
  std::string channel;          // channel id, or "*" for any
  std::string subChannel;       // sub-channel id, or "*" for any
  int svnVersion = 0;           // must equal the package's source revision
  std::string centerServerUrl;  // the login server this build shall use
  int updateType = 0;           // 1: update normally; other: skip the update

  TESSERA_JSON_FIELDS(gameType, channel, subChannel, svnVersion, centerServerUrl, updateType)
  bool operator==(const blackInfo&) const = default;
};

// What identifies this build to the blacklist (the channel SDK's ids and
// game type, the package's source revision).
struct BuildIdentity {
  std::string channel;
  std::string subChannel;
  std::string gameType;
  int svnVersion = 0;
};

class StaticConfig {
 public:
  std::string masterCdnUrl;
  std::string slaveCdnUrl;
  std::string srcCdnUrl;
  std::vector<blackInfo> blacklist;

  TESSERA_JSON_FIELDS(masterCdnUrl, slaveCdnUrl, srcCdnUrl, blacklist)

  static ReadResult<StaticConfig> Parse(std::string_view json);

  // The first entry (array order) whose gameType and svnVersion equal the
  // build's and whose channel and subChannel are "*" or equal; exact,
  // case-sensitive comparisons. A match is cached; a miss is not. Logs the
  // identity, and "更新黑名单为空" when there is no blacklist.
  const blackInfo* BlackInfo(const BuildIdentity& build);
  // The matching entry's updateType, or 1.
  int UpdateType(const BuildIdentity& build);
  // The matching entry's centerServerUrl, or "".
  std::string CenterServerUrl(const BuildIdentity& build);

 private:
  std::optional<size_t> matched_;
};

}  // namespace tessera
