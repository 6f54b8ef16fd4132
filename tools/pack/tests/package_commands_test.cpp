// tessera-pack's bundle and package commands, and packages they build loaded
// by the asset manager and run by the player.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <sstream>

#include "assets/asset_manager.h"
#include "script_package/lua_script.h"
#include "engine/bundle/bundle_file.h"
#include "engine/bundle/tests/bundle_fixture.h"
#include "engine/bundle/text_asset.h"
#include "engine/engine.h"
#include "engine/render/material.h"
#include "io/file_io.h"
#include "io/md5_hashing.h"
#include "io/tests/io_test_support.h"
#include "tools/pack/pack_main.h"
#include "tools/pack/tests/pack_runner.h"
#include "tools/pack/package_commands.h"
#include "update/internal_res_config.h"
#include "update/res_config.h"

namespace tessera::pack {
namespace {

namespace fs = std::filesystem;
using engine::testing::SolidPng;
using tessera::testing::Bytes;

// Builds bundles and whole packages from a small source tree, then reads them back with the code
// that uses them at run time. The fixture writes the sources and the command line, and the tests
// run the command and follow its output into the configuration readers, the script loader, the
// asset manager and, where it is available, the player. Expected counts, versions and bundle names
// all derive from that one source tree, so changing it means changing the tests too. Failed builds
// are checked for what they leave behind as well as for their message.
std::string ReadFileText(const fs::path& path) {
  auto bytes = ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

// Holds the scratch folder and the helpers the tests share. Nothing is written until a test calls
// `Sources()`, so a test can alter, add or remove inputs before it builds.
class PackageCommandsTest : public ::testing::Test {
 protected:
  using Result = testing::PackRun;
  Result Pack(std::vector<std::string> args) { return testing::RunPack(std::move(args)); }
  std::string P(const std::string& name) const { return (dir / name).string(); }
  void Write(const std::string& path, const std::string& text) { WriteFileBytes(dir / path, Bytes(text)); }
  // Writes five files under `assets`, of which four are assets: the picture, the material, the
  // items and the start text. `bundle.json` only carries settings for its folder, hence the "4
  // bundles, 4 assets" expected below.
  void Sources() {
    WriteFileBytes(dir / "assets/Texture/Tile.png", SolidPng(2, 2, 0, 0, 255));
    // The `$asset` reference is what makes bundle `material/tile` depend on `texture/tile`; the
    // tests check both the recorded dependency and that the texture resolves.
    Write("assets/Material/Tile.mat", R"({"shader": "Unlit/Texture", "properties": {"_MainTex": {"texture": {"$asset": "Texture/Tile.png"}}}})");
    Write("assets/Config/Data/items.json", R"([1, 2, 3])");
    // The flag applies to the folder's assets: it shows up later as `preload` on `common/start`.
    Write("assets/Common/bundle.json", R"({"preload": true})");
    Write("assets/Common/Start.txt", "loaded at start");
    // The printed text is the marker the player test looks for in the output.
    Write("scripts/main.lua", "print('package: start') return { update = function() end }");
    Write("scripts/game/util.lua", "return {}");
    // `resVersion` 4 is kept when no option overrides it and gives way to `--res-version 5` in the
    // layout test; `svnVersion` 77 comes from here in both cases.
    Write("settings.json", R"({"channel": "dev", "resVersion": 4, "svnVersion": 77, "updateMode": 0})");
    Write("builtin/Textures/GameLanData.txt", R"([{"cn": "确定", "tw": "確定", "en": "OK"}])");
    Write("builtin/Textures/loginBG", "given");  // over the framework's picture
  }
  // The order is relied on: a test replaces element 7, the value after `--assets`, by index.
  // Further options can be appended at the end.
  std::vector<std::string> PackageArgs(const std::string& out) {
    return {"package", "build", "--settings", P("settings.json"), "--scripts", P("scripts"), "--assets", P("assets"),
            "--builtin", P("builtin"), "-o", P(out)};
  }

  tessera::testing::ScratchFolder dir;
  tessera::testing::LogRecorder log;
};

TEST_F(PackageCommandsTest, BundleBuildWritesBundlesAndTheirConfiguration) {
  Sources();
  auto built = Pack({"bundle", "build", P("assets"), "-o", P("bundles"), "--version", "9"});
  ASSERT_EQ(built.code, 0) << built.err;
  EXPECT_EQ(built.out, "wrote " + P("bundles") + ": 4 bundles, 4 assets, resource version 9\n");
  auto config = ResConfig::ReadFile(ReadFileBytes(dir / "bundles/resConfig.jz"), true);
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(9, config.value().Version);
  // A bundle is looked up by its asset's path in lower case without the extension, so
  // `Material/Tile.mat` becomes `material/tile`.
  const ResInfo* mat = config.value().GetResInfo("material/tile");
  ASSERT_TRUE(mat);
  EXPECT_TRUE(mat->isPackageRes);
  EXPECT_EQ(std::vector<ResText>{"texture/tile"}, mat->Dependencies);
  EXPECT_TRUE(fs::exists(mat->GetABPath(P("bundles"))));

  // The same sources with `--downloaded` must differ in `isPackageRes`, which tells bundles
  // shipped in the package from downloaded ones.
  ASSERT_EQ(Pack({"bundle", "build", P("assets"), "-o", P("downloaded"), "--downloaded"}).code, 0);
  auto downloaded = ResConfig::ReadFile(ReadFileBytes(dir / "downloaded/resConfig.jz"), true);
  EXPECT_FALSE(downloaded.value().GetResInfo("material/tile")->isPackageRes);

  // One unreadable asset fails the whole build, and the error names it by its path below the
  // assets folder.
  Write("assets/UI/Broken.prefab", "{not json");
  auto bad = Pack({"bundle", "build", P("assets"), "-o", P("bad")});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("UI/Broken.prefab"), std::string::npos) << bad.err;
}

// The parameter chooses the layout: false leaves each bundle at the start of its file, true adds
// `--pack-offsets`, which places bundles at an offset. The same checks run on both.
class PackageLayoutTest : public PackageCommandsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PackageLayoutTest, PackageHoldsEverythingAndLoadsThroughTheAssetManager) {
  const bool packed = GetParam();
  Sources();
  auto args = PackageArgs("pkg");
  args.insert(args.end(), {"--res-version", "5"});
  if (packed) args.push_back("--pack-offsets");
  auto built = Pack(args);
  ASSERT_EQ(built.code, 0) << built.err;
  EXPECT_NE(built.out.find("4 bundles"), std::string::npos) << built.out;
  EXPECT_NE(built.out.find("resource version 5, svn 77"), std::string::npos) << built.out;
  const fs::path pkg = dir / "pkg";
  // The build works in a `.partial` folder beside the output, which must be gone once it has
  // succeeded.
  EXPECT_FALSE(fs::exists(P("pkg.partial")));

  // Settings agree with the configuration; the built-in assets are there.
  std::string settings = ReadFileText(pkg / "GameSettingDataV2");
  // There is no blank after the colon because an override makes the tool write the settings anew.
  // Without overrides the source text is kept, blanks included.
  EXPECT_NE(settings.find("\"resVersion\":5"), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"channel\":\"dev\""), std::string::npos) << settings;
  EXPECT_EQ(ReadFileText(pkg / "Textures/GameLanData.txt"), R"([{"cn": "确定", "tw": "確定", "en": "OK"}])");
  EXPECT_EQ(ReadFileText(pkg / "Textures/loginBG"), "given");

  auto config = ResConfig::ReadFile(ReadFileBytes(pkg / "resConfig.jz"), true);
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(5, config.value().Version);
  EXPECT_EQ(77, config.value().svnVersion);
  // The resource configuration belongs at the package root only, not beside the bundles as well.
  EXPECT_FALSE(fs::exists(pkg / "gameres/resConfig.jz"));
  // Stays null for plain files. The path and offset lookups below take that null to mean that
  // there is no offset table.
  std::unique_ptr<internalResConfig> offsets;
  if (packed) {
    auto read = internalResConfig::ReadFile(ReadFileBytes(pkg / "internalResConfig.jz"), true);
    ASSERT_TRUE(read) << read.error();
    offsets = std::make_unique<internalResConfig>(read.value());
    EXPECT_EQ(4u, offsets->Manifest.size());
  } else {
    EXPECT_FALSE(fs::exists(pkg / "internalResConfig.jz"));
  }
  engine::Engine engine{{.dataFolder = P("data"), .packageFolder = pkg.string()}};
  for (const ResInfo& info : config.value().Manifest) {
    EXPECT_TRUE(info.isPackageRes) << info.bundleName;
    // CRC, MD5 and size are those of the bundle's own bytes, wherever it lies.
    std::vector<uint8_t> file = ReadFileBytes(info.loadPath(offsets.get()));
    const size_t at = size_t(info.bundleOffset(offsets.get()));
    // Ties the offset to the layout: exactly 0 for plain files, above 0 for packed ones, the first
    // bundle included.
    EXPECT_EQ(packed, at > 0) << info.bundleName;
    // Has to stop the test on failure, as the span built next would otherwise reach past the end
    // of the file.
    ASSERT_LE(at + size_t(info.size), file.size());
    std::span<const uint8_t> bundle(file.data() + at, size_t(info.size));
    EXPECT_EQ(info.CRC, engine::BundleCrc32(bundle)) << info.bundleName;
    EXPECT_EQ(info.MD5, MD5Hashing::HashBytes(bundle)) << info.bundleName;
  }
  EXPECT_TRUE(config.value().GetResInfo("common/start")->preload);

  LuaScript scripts;
  scripts.LoadFrom(pkg / "script");
  // The script package takes the overridden version as well, 5 and not the 4 in the settings.
  EXPECT_EQ(5, scripts.scriptVersion);
  ASSERT_TRUE(scripts.Load("main.lua"));
  EXPECT_TRUE(scripts.Load("game/util.lua"));

  // Ownership of the offset table moves into `state`, leaving `offsets` null, so the loop over the
  // bundles has to come before this line.
  FixedResourceState state(config.value(), std::move(offsets));
  AssetManager::CreateInstance();
  AssetManager* manager = AssetManager::Instance();
  manager->SetUpdateLink(&state);
  bool common = false;
  manager->LoadCommonAsset([&] { common = true; });
  // The callback may need the engine to run before it arrives, so the wait drives the engine until
  // the flag is set or the limit is reached.
  ASSERT_TRUE(engine::testing::Settle(engine, [&] { return common; }, 50));
  // The test never asked for this bundle by name; it is open because of the preload flag.
  ASSERT_TRUE(manager->FindRecord("common/start") && manager->FindRecord("common/start")->assetBundle);
  // Assets are requested by their source path, with case and extension, unlike the lower-case
  // bundle names.
  auto mat = manager->LoadAsset<engine::Material>("Material/Tile.mat");
  ASSERT_TRUE(mat);
  EXPECT_TRUE(mat->GetTexture("_MainTex")) << "the dependency opened and resolved";
  std::shared_ptr<engine::Asset> items;
  manager->LoadAssetAsync("Config/Data/items.json", [&](const std::shared_ptr<engine::Asset>& a) { items = a; });
  ASSERT_TRUE(engine::testing::Settle(engine, [&] { return items != nullptr; }, 50));
  EXPECT_EQ("[1, 2, 3]", std::dynamic_pointer_cast<engine::TextAsset>(items)->text());
  // `state` is a local while the manager is reached through a static accessor, so the link is cut
  // before `state` goes away.
  manager->SetUpdateLink(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Placement, PackageLayoutTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PackedAtOffsets" : "PlainFiles"; });

TEST_F(PackageCommandsTest, ReplacesOnlyPackagesAndKeepsTheOldOneWhenABuildFails) {
  Sources();
  ASSERT_EQ(Pack(PackageArgs("pkg")).code, 0);
  const std::string before = ReadFileText(dir / "pkg/GameSettingDataV2");
  EXPECT_NE(before.find("\"resVersion\": 4"), std::string::npos) << "kept verbatim without overrides";

  Write("assets/UI/Broken.prefab", "{not json");
  auto failed = Pack(PackageArgs("pkg"));
  EXPECT_EQ(failed.code, 1);
  EXPECT_NE(failed.err.find("UI/Broken.prefab"), std::string::npos) << failed.err;
  // A failed build must leave the earlier package as it was, settings and scripts included.
  EXPECT_EQ(ReadFileText(dir / "pkg/GameSettingDataV2"), before);
  EXPECT_TRUE(fs::exists(dir / "pkg/script"));
  EXPECT_FALSE(fs::exists(P("pkg.partial")));
  // Left in place, the broken asset could make the next builds fail for the wrong reason.
  fs::remove(dir / "assets/UI/Broken.prefab");

  // An existing folder that is not a package is refused and its content kept, so a mistyped `-o`
  // does not wipe unrelated files.
  Write("elsewhere/notes.txt", "mine");
  auto refused = Pack(PackageArgs("elsewhere"));
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("not a package folder"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadFileText(dir / "elsewhere/notes.txt"), "mine");

  // An earlier package holding the sources would lose them when replaced.
  fs::rename(dir / "assets", dir / "pkg/src");
  auto args = PackageArgs("pkg");
  // Element 7 is the value after `--assets`; it now points into the output folder `pkg`.
  args[7] = P("pkg/src");
  auto inside = Pack(args);
  EXPECT_EQ(inside.code, 1);
  EXPECT_NE(inside.err.find("--assets " + P("pkg/src") + " lies inside the output folder"), std::string::npos) << inside.err;
  EXPECT_TRUE(fs::exists(dir / "pkg/src/Texture/Tile.png"));
  // Moves the sources back, so that the last case can fail only because of its settings.
  fs::rename(dir / "pkg/src", dir / "assets");

  // An array is valid JSON, so this reaches the check for an object rather than a parse error.
  Write("settings.json", "[1]");
  auto notObject = Pack(PackageArgs("pkg2"));
  EXPECT_EQ(notObject.code, 1);
  EXPECT_NE(notObject.err.find("not a JSON object"), std::string::npos) << notObject.err;
}

TEST_F(PackageCommandsTest, MissingBuiltinAssetsGetAnEmptyTranslationTable) {
  Sources();
  fs::remove(dir / "builtin/Textures/GameLanData.txt");
  // Calls the builder directly instead of the command line, since the report with its counts and
  // warnings is what is checked. The first built-in folder does not exist, which must give a
  // warning and not an error.
  PackageOptions options{.settings = P("settings.json"), .scripts = P("scripts"), .assets = P("assets"),
                         .output = P("pkg"), .builtin = {P("no-such-folder"), P("builtin")}};
  std::ostringstream out, err;
  Console console{out, err, false};
  PackageReport report = BuildPackage(options, console);
  // The one file is `loginBG`; the translation table is generated and does not count.
  EXPECT_EQ(1u, report.builtinFiles);
  EXPECT_EQ(ReadFileText(dir / "pkg/Textures/GameLanData.txt"), "[]");
  bool warned = false;
  for (const auto& w : report.warnings) warned |= w.find("no-such-folder") != std::string::npos;
  EXPECT_TRUE(warned);
}

#ifdef TESSERA_PLAYER
// The player starts the Lua host from the package's script package, once
// the launch flow has copied it into the data folder.
TEST_F(PackageCommandsTest, PlayerRunsTheScriptPackageOfABuiltPackage) {
  Sources();
  ASSERT_EQ(Pack(PackageArgs("pkg")).code, 0);
  // `copy_file` does not create parent folders, so the data folder has to exist first.
  fs::create_directories(dir / "data");
  fs::copy_file(dir / "pkg/script", dir / "data/script");
  // `popen` captures standard output only, so `2>&1` brings in errors too. The frame limit makes
  // the player end by itself.
  std::string command = std::string(TESSERA_PLAYER) + " --package " + P("pkg") + " --data " + P("data") +
                        " --no-launcher --frames 3 --fps 0 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  std::array<char, 4096> buffer{};
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  // `WEXITSTATUS` means something only after a normal exit, so a player killed by a signal fails
  // here too.
  int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("InitScriptMode luaPackage=True"), std::string::npos) << output;
  EXPECT_NE(output.find("package: start"), std::string::npos) << output;
}
#endif

}  // namespace
}  // namespace tessera::pack
