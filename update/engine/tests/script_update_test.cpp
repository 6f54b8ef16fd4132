// The script update: patches along the chain of full versions merged in
// memory and written once, the validation against the published full
// package, and the full package as the repair.

#include <gtest/gtest.h>

#include "script_package/lua_script.h"
#include "io/file_io.h"
#include "io/json_helper.h"
#include "io/md5_hashing.h"
#include "update/engine/tests/update_fixture.h"
#include "update/script_version.h"

namespace tessera::update_test {
namespace {

// Publishes script versions, runs the whole update and judges it by the script files requested,
// the log and the bytes left in data/script. InstallVersion1 comes first, as it builds the package
// that every later version is updated from. The usual path is the manifest, then one patch per
// version step, then a comparison with the published full package, which is fetched only if the
// local or merged one is unusable. The request order is therefore the main evidence of which path
// was taken.
class ScriptUpdateTest : public UpdateFixture {
 protected:
  static Version Scripts(const std::string& mainText) {
    // The resource is identical in every version, so versions built here differ only in main.lua
    // and ui/x.lua gives the patches an unchanged file.
    return {.resources = {{"base", Content(100, 1)}}, .scripts = {{"main.lua", mainText}, {"ui/x.lua", "return 0"}}};
  }

  void InstallVersion1() {
    Publish(1, Scripts("return 1"));
    MakePackage(1);
    WriteStaticConfig({CdnUrl()});
  }

  std::vector<std::string> ScriptRequests() {
    std::vector<std::string> paths;
    for (const auto& request : server->RequestLog()) {
      // The prefix is 21 characters long, so only the file name is kept, such as "patch_1_2". The
      // names stay in the order of the request log, which the tests compare exactly.
      if (request.path.starts_with("/game/android/script/")) paths.push_back(request.path.substr(21));
    }
    return paths;
  }

  std::string Error() const { return sequence->errors.empty() ? "" : sequence->errors[0]; }

  // Rewrites the script manifest entry of `key` to describe `bytes` (a
  // publisher's mistake that the client cannot tell from a good file).
  void ReplaceScriptFile(const std::string& key, const std::vector<uint8_t>& bytes) {
    // The manifest gets the MD5 and size of the new bytes, so the download check passes and the
    // bad content is met only at the merge or the validation after it.
    WriteFileBytes(cdn() / "script" / key, bytes);
    fs::path manifestPath = cdn() / "script" / "scriptVersion.json";
    auto bytesOf = ReadFileBytes(manifestPath);
    auto manifest = ScriptVersion::Parse(std::string(bytesOf.begin(), bytesOf.end())).value();
    auto& entries = key.starts_with("patch_") ? manifest.Patchs : manifest.Scripts;
    entries[key].md5 = MD5Hashing::HashBytes(bytes);
    entries[key].size = int64_t(bytes.size());
    std::string json = JsonHelper::ToJson(manifest, true);
    WriteFileBytes(manifestPath, std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
  }
};

TEST_F(ScriptUpdateTest, AChainOfPatchesIsMergedInOrderAndMatchesTheFullPackage) {
  InstallVersion1();
  Publish(2, Scripts("return 2"));
  Publish(3, Scripts("return 3"));
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << Error();
  // Two version steps take two patches, and no script_3 request follows, which shows that the
  // merged result passed validation without the full package.
  EXPECT_EQ(ScriptRequests(), (std::vector<std::string>{"scriptVersion.json", "patch_1_2", "patch_2_3"}));
  EXPECT_TRUE(Logged("检查脚本版本 curScriptVer=1 newScriptVersion=3"));
  EXPECT_TRUE(Logged("检查脚本更新  补丁数量 = 2"));
  EXPECT_EQ(ReadFileBytes(data / "script"), ReadFileBytes(cdn() / "script" / "script_3"));
  LuaScript merged;
  merged.LoadFrom(std::span<const uint8_t>(ReadFileBytes(data / "script")));
  EXPECT_EQ(merged.scriptVersion, 3);
  auto main = merged.Load("main.lua");
  ASSERT_TRUE(main);
  EXPECT_EQ(std::string(main->begin(), main->end()), "return 3");
  bool progress = false;
  // The remaining size in the middle of the tip varies, so only its beginning and the count of the
  // second patch are matched.
  for (const std::string& tip : sequence->tips) progress |= tip.starts_with("下载补丁中，剩余") && tip.ends_with("(2/2)");
  EXPECT_TRUE(progress);
}

TEST_F(ScriptUpdateTest, APackageAtTheTargetIsOnlyValidatedAndANewerOneIsLeftAlone) {
  InstallVersion1();
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << Error();
  EXPECT_EQ(ScriptRequests(), std::vector<std::string>{"scriptVersion.json"});

  // A package newer than the manifest: neither patched nor validated.
  LuaScript newer;
  newer.Put(LuaScript::MakeFileInfo("main.lua", std::vector<uint8_t>{'x'}));
  // Version 9 is above the manifest's 1, and its content matches no published package. Had it been
  // validated, script_1 would have been requested as a repair.
  newer.SaveToFile(data / "script", 9);
  server->ClearLog();
  // The messages of the first run must go, since the last check relies on the validation message
  // being absent.
  ClearLog();
  StartEngine();
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << Error();
  EXPECT_EQ(ScriptRequests(), std::vector<std::string>{"scriptVersion.json"});
  EXPECT_FALSE(Logged("检查资源文件"));
}

TEST_F(ScriptUpdateTest, ACorruptLocalPackageIsReplacedByTheFullPackage) {
  InstallVersion1();
  Publish(2, Scripts("return 2"));
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << Error();
  Publish(3, Scripts("return 3"));
  // With 300 equal bytes the package cannot be loaded, so there is no local version to patch from.
  // The update goes straight to script_3 and requests neither patch.
  WriteFileBytes(data / "script", std::vector<uint8_t>(300, 7));
  server->ClearLog();
  StartEngine();
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << Error();
  EXPECT_TRUE(Logged("加载脚本文件失败"));
  EXPECT_TRUE(Logged("检测到错误，重新下载脚本文件"));
  EXPECT_EQ(ScriptRequests(), (std::vector<std::string>{"scriptVersion.json", "script_3"}));
  EXPECT_EQ(ReadFileBytes(data / "script"), ReadFileBytes(cdn() / "script" / "script_3"));
}

TEST_F(ScriptUpdateTest, APatchThatMergesDifferentlyIsRepairedByTheFullPackage) {
  InstallVersion1();
  Publish(2, Scripts("return 2"));
  // A patch of the right version whose content is not the published package.
  LuaScript other;
  // This package lacks ui/x.lua and has another main.lua, so the patch made from it is well formed
  // and merges, but the result differs from script_2. It has to be built on script_1, the version
  // the client holds.
  other.Put(LuaScript::MakeFileInfo("main.lua", std::vector<uint8_t>{'?'}));
  other.scriptVersion = 2;
  LuaScript base;
  base.LoadFrom(std::span<const uint8_t>(ReadFileBytes(cdn() / "script" / "script_1")));
  ReplaceScriptFile("patch_1_2", LuaScript::MakePatch(base, other).GetEncryptByte(2));
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << Error();
  EXPECT_EQ(ScriptRequests(), (std::vector<std::string>{"scriptVersion.json", "patch_1_2", "script_2"}));
  EXPECT_EQ(ReadFileBytes(data / "script"), ReadFileBytes(cdn() / "script" / "script_2"));
}

TEST_F(ScriptUpdateTest, FaultsAreFatalAndKeepTheOldPackage) {
  InstallVersion1();
  Publish(2, Scripts("return 2"));
  std::vector<uint8_t> original = ReadFileBytes(package / "script");
  // Each case spoils one thing and gives the start of the expected error, because details such as
  // the MD5 values follow it.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string message;
  } cases[] = {
      {"wrong patch MD5",
       [&] { server->SetFault("/game/android/script/patch_1_2", tessera::testing::Fault{.corruptFrom = 3}); },
       "patch_1_2 MD5 Error! LocalMD5="},
      {"patch not a package", [&] { ReplaceScriptFile("patch_1_2", std::vector<uint8_t>(64, 1)); },
       "Merge Patch Error: patch_1_2\n"},
      {"no chain",
       [&] {
         auto text = ReadFileBytes(cdn() / "script" / "scriptVersion.json");
         auto manifest = ScriptVersion::Parse(std::string(text.begin(), text.end())).value();
         // The chain is built from the full versions listed in the manifest. Without script_1
         // there is no step from 1 to 2, even though patch_1_2 is still published.
         manifest.Scripts.erase("script_1");
         std::string json = JsonHelper::ToJson(manifest, true);
         WriteFileBytes(cdn() / "script" / "scriptVersion.json",
                        std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
       },
       "获取补丁信息失败 1->2"},
      {"manifest unreadable",
       [&] { WriteFileBytes(cdn() / "script" / "scriptVersion.json", std::vector<uint8_t>{'{', 'x'}); },
       "Download ScriptVersion Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Order matters in this loop: publishing and clearing the faults undo the previous case, so
    // arrange has to come after them. Removing the data folder makes each run start from the
    // installed package, which is why the script must equal `original` afterwards.
    Publish(2, Scripts("return 2"));  // a fresh, correct CDN
    server->ClearFaults();
    StopEngine();
    fs::remove_all(data);
    c.arrange();
    ASSERT_TRUE(RunUpdate());
    EXPECT_FALSE(sequence->finished);
    EXPECT_TRUE(Error().starts_with(c.message)) << Error();
    EXPECT_EQ(ReadFileBytes(data / "script"), original);
  }
}

TEST_F(ScriptUpdateTest, OffWifiThePatchSizeIsAskedWithRatioOne) {
  InstallVersion1();
  Version v2 = Scripts("return 2");
  // The expected text below is formatted with 1, so this 4 must not reach the size shown for
  // scripts.
  v2.resSize = 4;
  Publish(2, v2);
  // Resources already at version 2, so only the scripts are behind.
  StartEngine();
  bool checked = false;
  // Only the resource check is run, to get a saved config on disk that can be edited. The engine
  // is stopped before the edit, so it cannot write its own state over it.
  update().StartCheckOutGameRes([&](bool) { checked = true; });
  ASSERT_TRUE(Pump([&] { return checked; }));
  StopEngine();
  auto config = SavedResConfig().value();
  // Raising the number alone is enough, because both versions have the same resource.
  config.Version = 2;
  config.SaveFile(data / "resConfig.jz", true);

  host.networkType = [] { return std::optional<std::string>("4G"); };
  std::vector<std::string> asked;
  host.showDialog = [&](const std::string& message, UpdateHost::Handler ok, UpdateHost::Handler, DialogPivot,
                        const std::string& okLabel, const std::string& cancelLabel) {
    asked.push_back(message + "|" + okLabel + "|" + cancelLabel);
    ok();
  };
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << Error();
  auto manifest = ReadFileBytes(cdn() / "script" / "scriptVersion.json");
  auto parsed = ScriptVersion::Parse(std::string(manifest.begin(), manifest.end())).value();
  std::string size = AssetUpdate::FormatBytes(parsed.Patchs.at("patch_1_2").size, 1);
  // A single question proves that the resources, already at version 2, asked for nothing. The size
  // comes from the manifest entry of the one patch needed.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "有" + size + "的补丁需要更新， 是否进行更新|更新|退出");
  EXPECT_EQ(ReadFileBytes(data / "script"), ReadFileBytes(cdn() / "script" / "script_2"));
}

}  // namespace
}  // namespace tessera::update_test
