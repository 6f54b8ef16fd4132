/*
 * Feeds JSON text to the readers of the update manifests and checks the fields, lookups and error
 * texts that come out. A parse result is tested for success before its value or error is read, so
 * an ASSERT guards the dereferences after it. The static configuration is also tested on what a
 * lookup logs and remembers between calls, and the version manifest on a round trip through a
 * scratch folder.
 */
#include <gtest/gtest.h>

#include "io/tests/io_test_support.h"
#include "update/andriod_update_info.h"
#include "update/config_file.h"
#include "update/script_version.h"
#include "update/static_config.h"
#include "update/version_config.h"

namespace tessera {
namespace {

using testing::LogRecorder;
using tessera::testing::ScratchFolder;

// The first entry takes every channel at revision 100, the second one exact channel and
// sub-channel at revision 200. A miss also answers update type 1, so for the second entry it is
// the center URL that tells a hit from a miss. The unknown member must not make parsing fail.
constexpr const char* kStaticConfig = R"({
  "masterCdnUrl": "http://cdn1", "slaveCdnUrl": "", "srcCdnUrl": "http://origin",
  "blacklist": [
    {"gameType": "rpg", "channel": "*", "subChannel": "*", "svnVersion": 100,
     "centerServerUrl": "http://center-any", "updateType": 0},
    {"gameType": "rpg", "channel": "huawei", "subChannel": "3", "svnVersion": 200,
     "centerServerUrl": "http://center-hw", "updateType": 1}
  ],
  "unknownMember": {"ignored": true}
})";

TEST(StaticConfig, BlacklistMatchesExactlyAndCachesOnlyHits) {
  LogRecorder log;
  auto parsed = StaticConfig::Parse(kStaticConfig);
  ASSERT_TRUE(parsed) << parsed.error();
  StaticConfig& config = parsed.value();
  EXPECT_EQ(config.srcCdnUrl, "http://origin");

  struct Case {
    BuildIdentity build;
    int updateType;
    const char* center;
  };
  const Case cases[] = {
      {{"any", "x", "rpg", 100}, 0, "http://center-any"},  // "*" matches every channel
      {{"huawei", "3", "rpg", 200}, 1, "http://center-hw"},
      {{"huawei", "4", "rpg", 200}, 1, ""},  // sub-channel differs
      {{"Huawei", "3", "rpg", 200}, 1, ""},  // case-sensitive
      {{"huawei", "3", "RPG", 200}, 1, ""},
      {{"huawei", "3", "rpg", 201}, 1, ""},  // other revision
  };
  for (const Case& c : cases) {
    // A hit stays in the object that found it, so each case searches a copy taken before `config`
    // has made any lookup. On a shared object the first case's hit would answer the cases after
    // it.
    StaticConfig fresh = config;
    EXPECT_EQ(fresh.UpdateType(c.build), c.updateType) << c.build.channel << "/" << c.build.subChannel;
    EXPECT_EQ(fresh.CenterServerUrl(c.build), c.center);
  }
  // Index 0 is the first lookup of the first case, so this text depends on the order of the table.
  EXPECT_NE(log.Messages()[0].find("CheckCenterServer channel=any sunchannel=x svn=100 gametype=rpg"),
            std::string::npos);

  // A hit is cached: later calls answer the same without searching again.
  log.Clear();
  ASSERT_NE(config.BlackInfo({"huawei", "3", "rpg", 200}), nullptr);
  // This build matches no entry, yet it gets the one cached by the call above. The single message
  // counted below shows that the second call logged nothing.
  EXPECT_EQ(config.BlackInfo({"other", "9", "x", 1})->centerServerUrl, "http://center-hw");
  EXPECT_EQ(log.Messages().size(), 1u);

  auto none = StaticConfig::Parse(R"({"masterCdnUrl": "http://cdn1"})");
  ASSERT_TRUE(none);
  log.Clear();
  // With no blacklist at all the answers equal those of a miss: type 1 and an empty URL.
  EXPECT_EQ(none->UpdateType({"a", "b", "c", 1}), 1);
  EXPECT_EQ(none->CenterServerUrl({"a", "b", "c", 1}), "");
  EXPECT_EQ(log.Messages().back(), "更新黑名单为空");
}

TEST(VersionConfig, DefaultsTextsAndTheDataFolderCopy) {
  auto v = VersionConfig::Parse(R"({"frameworkVer": 1, "dllVersion": 21, "resVersion": 5})");
  ASSERT_TRUE(v) << v.error();
  // The text leaves out forceUpdate and resSize, so these values come from the member
  // initializers.
  EXPECT_TRUE(v->forceUpdate);
  EXPECT_FLOAT_EQ(v->resSize, 1.0f);
  EXPECT_EQ(v->ResVersion(), "1.21.5");
  EXPECT_EQ(v->ToString(), "frameworkVer: 1\ndllVersion: 21\nresVersion: 5\nforceUpdate: True");
  // These values differ from the defaults, so a member lost on the way to the file would fail the
  // comparison after reading back. The URL adds a character outside ASCII.
  v->forceUpdate = false;
  v->resSize = 2.5f;
  v->helpUrl = "http://get/新";
  EXPECT_NE(v->ToString().find("forceUpdate: False"), std::string::npos);

  ScratchFolder dir;
  v->SaveFile(dir / "versionConfig.json");
  auto text = ReadConfigText(dir / "versionConfig.json");
  ASSERT_TRUE(text);
  EXPECT_NE(text.value().find("\n    \"frameworkVer\": 1"), std::string::npos);  // indented
  auto back = VersionConfig::ReadFile(dir / "versionConfig.json");
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back.value(), v.value());
  EXPECT_FALSE(VersionConfig::ReadFile(dir / "absent.json"));
  EXPECT_EQ(VersionConfig::GetFileName(), "versionConfig.json");
  EXPECT_EQ(VersionConfig::GetTestFileName(), "versionConfigTest.json");
}

TEST(ScriptVersion, PatchChainsFollowTheListedFullVersions) {
  auto manifest = [](std::initializer_list<const char*> keys) {
    ScriptVersion v;
    // The entries stay empty because the chain is worked out from the key names alone.
    for (const char* k : keys) v.Scripts[k] = {};
    return v;
  };
  using L = std::vector<int>;
  struct Case {
    ScriptVersion manifest;
    int from, to;
    std::optional<L> chain;
  };
  // A chain holds the listed versions from `from` to `to`, both included: with 5, 7 and 9 listed,
  // 5 to 7 gives {5, 7}. There is none when either end is not listed or both are equal. Patch keys
  // add nothing, and "script_05" reads as 5 again without repeating it.
  const Case cases[] = {
      {manifest({"script_5", "script_6", "script_7"}), 5, 7, L{5, 6, 7}},
      {manifest({"script_5", "script_7", "script_9"}), 5, 7, L{5, 7}},
      {manifest({"script_6", "script_7"}), 5, 7, std::nullopt},
      {manifest({"script_5", "script_6"}), 5, 7, std::nullopt},
      {manifest({"script_5", "script_7"}), 5, 5, std::nullopt},
      {manifest({"script_5", "script_x", "script_7", "patch_5_7"}), 5, 7, L{5, 7}},
      {manifest({"script_x", "script_2"}), 0, 2, L{0, 2}},  // an unreadable version counts as 0
      {manifest({"script_5", "script_05", "script_7"}), 5, 7, L{5, 7}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.manifest.GetPatchList(c.from, c.to), c.chain) << c.from << "->" << c.to;

  auto parsed = ScriptVersion::Parse(R"({
    "Patchs": {"patch_5_7": {"name": "p57.zip", "size": 5000000000, "md5": "ABC"}},
    "Scripts": {"script_7": {"name": "s7", "size": 1, "md5": "DEF"}}})");
  ASSERT_TRUE(parsed) << parsed.error();
  ASSERT_NE(parsed->GetPatch(5, 7), nullptr);
  EXPECT_EQ(parsed->GetPatch(5, 7)->size, 5000000000);  // 64-bit sizes
  // The order of the two versions counts: patch_5_7 leads from 5 to 7 and does not serve the way
  // back.
  EXPECT_EQ(parsed->GetPatch(7, 5), nullptr);
}

TEST(ManifestReaders, HostileTextIsAnErrorNeverACrash) {
  const std::string deep(200000, '[');
  // The brackets are balanced and sit inside an object, so depth is the one thing left to refuse.
  // The text above fails earlier, because its top level is no object.
  const std::string deepObject = "{\"blacklist\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  struct Case {
    std::string text;
    const char* expected;
  };
  const Case cases[] = {
      {"", "empty JSON text"},
      {"null", "not an object"},
      {"42", "not an object"},
      {deep, "not an object"},
      {deepObject, "nested too deeply"},
      {R"({"masterCdnUrl": 5})", "masterCdnUrl"},
      {R"({"blacklist": [{"svnVersion": "100"}]})", "blacklist[0].svnVersion"},
      {R"({"blacklist": [{"svnVersion": 99999999999}]})", "out of range"},
      {R"({"masterCdnUrl": "x")", "parse error"},
      {"{\"masterCdnUrl\": \"\\\"}", "parse error"},
  };
  for (const Case& c : cases) {
    auto r = StaticConfig::Parse(c.text);
    ASSERT_FALSE(r) << c.text.substr(0, 40);
    EXPECT_NE(r.error().find(c.expected), std::string::npos) << c.text.substr(0, 40) << ": " << r.error();
  }
  // Brackets inside texts are not nesting; a byte-order mark is skipped.
  auto quoted = StaticConfig::Parse("\xEF\xBB\xBF{\"masterCdnUrl\": \"" + std::string(1000, '[') + "\\\"{\"}");
  ASSERT_TRUE(quoted) << quoted.error();
  // 1000 brackets, the escaped quote and one brace make 1002 characters; the backslash of the
  // escape is not counted.
  EXPECT_EQ(quoted->masterCdnUrl.size(), 1002u);
}

TEST(AndriodUpdateInfo, CarriesAStaticConfiguration) {
  ScratchFolder dir;
  EXPECT_FALSE(AndriodUpdateInfo::ReadFile(dir / "andriodUpdateInfo.json"));
  // cndUrls is JSON text inside a JSON string. It comes out unescaped and still unparsed, so it
  // takes a second parse to become a configuration.
  auto info = AndriodUpdateInfo::Parse(R"({"cndUrls": "{\"masterCdnUrl\": \"http://pre\"}", "testMode": 1})");
  ASSERT_TRUE(info) << info.error();
  ASSERT_TRUE(info->cndUrls);
  auto config = StaticConfig::Parse(*info->cndUrls);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->masterCdnUrl, "http://pre");
  auto without = AndriodUpdateInfo::Parse("{}");
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->cndUrls);
}

}  // namespace
}  // namespace tessera
