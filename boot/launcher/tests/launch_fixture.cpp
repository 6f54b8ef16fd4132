/*
 * Builds a throwaway installation and a matching local CDN on disk, so a launch can run end to end
 * without a real server. Sources go through WriteSources into a scratch folder, then through
 * BuildBundles and BuildScriptPackage; InstallPackage puts the results into the package folder,
 * and PublishCdn lays them out below the folder that the test server serves. Both embed the
 * server's address in the JSON they write, so the server is created in the constructor. Signing
 * comes last, because SignCdn reads the published bytes back from disk.
 */
#include "boot/launcher/tests/launch_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "assets/bundle_builder.h"
#include "script_package/lua_script.h"
#include "io/file_io.h"
#include "io/md5_hashing.h"
#include "update/engine/manifest_signature.h"

namespace fs = std::filesystem;

namespace tessera::testing {
namespace {

// Gives "Suite-Name" for the running test, or "launch" outside one. Parameterised tests have
// slashes in their names, which would otherwise turn the folder name into nested folders.
std::string TestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "-" + info->name() : "launch";
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

void WriteSources(const fs::path& dir, const SourceFiles& files) {
  for (const auto& [path, text] : files) WriteFile(dir / path, text);
}

std::string Bytes(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// One member of the script manifest. Size and MD5 are taken from the encrypted bytes, so pass the
// same buffer that is written to the CDN.
std::string ScriptEntry(const std::string& name, const std::vector<uint8_t>& bytes) {
  return "\"" + name + "\": {\"name\": \"" + name + "\", \"size\": " + std::to_string(bytes.size()) +
         ", \"md5\": \"" + MD5Hashing::HashBytes(bytes) + "\"}";
}

}  // namespace

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Only main.lua and Config/Info.txt depend on the version, so going from 1 to 2 changes exactly
// one asset. The Lua counter is raised before it is compared, so a quitAfterFrames of 0 never
// matches and the game keeps running.
GameSources SampleGame(int version, int quitAfterFrames) {
  GameSources game;
  game.version = version;
  game.scripts["main.lua"] =
      "local version, quitAfter, frames = " + std::to_string(version) + ", " + std::to_string(quitAfterFrames) +
      ", 0\nreturn { start = function() print('game: start', version) end,\n"
      "  update = function() frames = frames + 1; if frames == quitAfter then engine.Application.Quit() end end }\n";
  game.assets["UI/GameRoot.prefab"] =
      R"({"name": "GameRoot", "components": [{"type": "UIRoot"}, {"type": "UICamera"}]})";
  game.assets["Config/Info.txt"] = "info of version " + std::to_string(version);
  game.assets["Config/Stable.txt"] = "the same in every version";
  return game;
}

std::vector<uint8_t> BuildScriptPackage(const SourceFiles& scripts, int version, const fs::path& work) {
  // The scratch folder is emptied first, since LoadFromDir would otherwise find scripts left by an
  // earlier call; PublishCdn reuses one folder for every older version.
  fs::remove_all(work);
  WriteSources(work, scripts);
  LuaScript package;
  package.LoadFromDir(work);
  package.scriptVersion = version;
  return package.GetEncryptByte(version);
}

// The process id and test name keep test processes running side by side out of each other's
// folders. Anything left under the same name is removed first.
LaunchWorld::LaunchWorld()
    : root(fs::temp_directory_path() / ("tessera-launch-" + std::to_string(::getpid()) + "-" + TestName())) {
  fs::remove_all(root);
  package = root / "package";
  data = root / "data";
  served = root / "served";
  fs::create_directories(package);
  fs::create_directories(data);
  fs::create_directories(served);
  server = std::make_unique<tessera::testing::TestServer>(tessera::testing::TestServer::Options{.root = served});
}

LaunchWorld::~LaunchWorld() {
  // The server goes before the folder it serves; left to member destruction, it would outlive the
  // files.
  server.reset();
  fs::remove_all(root);
}

// CdnRoot and CdnFolder name the same place, once as an address and once on disk. The "game" part
// equals the resdir that InstallPackage writes, so change them together.
std::string LaunchWorld::CdnRoot() const { return server->Url("/cdn/game/android"); }
fs::path LaunchWorld::CdnFolder() const { return served / "cdn" / "game" / "android"; }

void LaunchWorld::InstallPackage(const GameSources& game, int updateMode, const std::string& settings) {
  fs::copy(fs::path(TESSERA_SOURCE_DIR) / "boot" / "launcher" / "builtin", package,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // Both configuration roots lead to the same server under different prefixes, so its request log
  // shows which one the client chose.
  WriteFile(package / "GameSettingDataV2.json",
            "{\"channel\": \"test\", \"httpRoot\": \"" + server->Url("/config") +
                "\", \"testHttpRoot\": \"" + server->Url("/testconfig") +
                "\", \"resdir\": \"game\", \"updateMode\": " + std::to_string(updateMode) +
                ", \"showUpdateLog\": true, \"dllVersion\": 21, "
                "\"resVersion\": " + std::to_string(game.version) + ", \"svnVersion\": 7" +
                (settings.empty() ? "" : ", " + settings) + "}");
  fs::path sources = root / "sources-package";
  fs::remove_all(sources);
  WriteSources(sources, game.assets);
  BuildBundles({.source = sources, .output = package / "gameres", .packageResources = true, .version = game.version});
  // BuildBundles leaves the configuration among the bundles, while the package keeps it at its top
  // level.
  fs::rename(package / "gameres" / "resConfig.jz", package / "resConfig.jz");
  auto script = BuildScriptPackage(game.scripts, game.version, root / "scripts-package");
  WriteFile(package / "script", Bytes(script));
}

void LaunchWorld::PublishCdn(const GameSources& game, const std::vector<GameSources>& earlier, int frameworkVer,
                             bool forceUpdate, const std::string& helpUrl) {
  WriteFile(served / "config" / "game" / "android" / "servers" / "staticconfig.txt",
            "{\"masterCdnUrl\": \"" + server->Url("/cdn") + "\", \"blacklist\": []}");
  fs::path cdn = CdnFolder();
  WriteFile(cdn / "versionConfig.json",
            "{\"frameworkVer\": " + std::to_string(frameworkVer) + ", \"dllVersion\": 21, \"resVersion\": " +
                std::to_string(game.version) + ", \"forceUpdate\": " + (forceUpdate ? "true" : "false") +
                ", \"helpUrl\": \"" + helpUrl + "\", \"resSize\": 1}");
  fs::path sources = root / ("sources-cdn-" + std::to_string(game.version));
  fs::path out = root / ("bundles-cdn-" + std::to_string(game.version));
  fs::remove_all(sources);
  fs::remove_all(out);
  WriteSources(sources, game.assets);
  BuildBundles({.source = sources, .output = out, .packageResources = false, .version = game.version});
  fs::create_directories(cdn / "resconfig");
  // The configuration is published under a versioned name, such as resConfig_2.jz, and then
  // removed from the output so that the loop below does not publish it again among the bundles.
  fs::copy_file(out / "resConfig.jz", cdn / "resconfig" / ("resConfig_" + std::to_string(game.version) + ".jz"),
                fs::copy_options::overwrite_existing);
  fs::remove(out / "resConfig.jz");
  fs::create_directories(cdn / "res");
  for (const auto& file : fs::recursive_directory_iterator(out)) {
    if (!file.is_regular_file()) continue;
    fs::path target = cdn / "res" / fs::relative(file.path(), out);
    fs::create_directories(target.parent_path());
    fs::copy_file(file.path(), target, fs::copy_options::overwrite_existing);
  }

  LuaScript latest;
  latest.LoadFrom(std::span<const uint8_t>(BuildScriptPackage(game.scripts, game.version, root / "scripts-cdn")));
  std::vector<std::string> scripts, patches;
  auto full = latest.GetEncryptByte(game.version);
  WriteFile(cdn / "script" / ("script_" + std::to_string(game.version)), Bytes(full));
  scripts.push_back(ScriptEntry("script_" + std::to_string(game.version), full));
  // Each earlier version adds its full package and a patch to the new one. With version 1 earlier
  // and 2 current, the manifest lists script_2, script_1 and patch_1_2.
  for (const GameSources& old : earlier) {
    auto oldBytes = BuildScriptPackage(old.scripts, old.version, root / "scripts-old");
    std::string name = "script_" + std::to_string(old.version);
    WriteFile(cdn / "script" / name, Bytes(oldBytes));
    scripts.push_back(ScriptEntry(name, oldBytes));
    LuaScript before;
    before.LoadFrom(std::span<const uint8_t>(oldBytes));
    auto patch = LuaScript::MakePatch(before, latest).GetEncryptByte(game.version);
    std::string patchName = "patch_" + std::to_string(old.version) + "_" + std::to_string(game.version);
    WriteFile(cdn / "script" / patchName, Bytes(patch));
    patches.push_back(ScriptEntry(patchName, patch));
  }
  auto join = [](const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
  };
  WriteFile(cdn / "script" / "scriptVersion.json",
            "{\"Patchs\": {" + join(patches) + "}, \"Scripts\": {" + join(scripts) + "}}");
}

// Call this after PublishCdn: publishing again rewrites the documents and leaves the old
// signatures behind. Bundles and script packages get no signature of their own.
void LaunchWorld::SignCdn(const std::string& privateKeyPem) {
  std::vector<fs::path> documents = {served / "config" / "game" / "android" / "servers" / "staticconfig.txt",
                                     CdnFolder() / "versionConfig.json",
                                     CdnFolder() / "script" / "scriptVersion.json"};
  // The list is complete before the first signature is written, so the folder does not change
  // during the iteration. The extension check passes over signatures from an earlier call.
  for (const auto& file : fs::directory_iterator(CdnFolder() / "resconfig")) {
    if (file.path().extension() == ".jz") documents.push_back(file.path());
  }
  for (const auto& document : documents) {
    auto bytes = ReadFileBytes(document.string());
    WriteFile(document.string() + std::string(ManifestSignature::SUFFIX), ManifestSignature::Sign(bytes, privateKeyPem));
  }
}

}  // namespace tessera::testing
