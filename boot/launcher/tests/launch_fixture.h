#pragma once
// A game to launch, for the launcher's and the player's tests: an installed
// package (build settings, the launcher's built-in files, bundles with the
// interface root, a script package) and a local CDN with its configuration
// server on a loopback TestServer, published from the same sources at a
// chosen version.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/test_server.h"

namespace tessera::testing {

// Source files by relative path ("main.lua", "Texture/Hero.png").
using SourceFiles = std::map<std::string, std::string>;

struct GameSources {
  SourceFiles scripts;
  SourceFiles assets;
  int version = 1;
};

// The scripts and assets of a small game: its main prints "game: start"
// and the version (and, with `quitAfterFrames`, quits after that many
// frames); the interface root "UI/GameRoot.prefab" and two text assets.
GameSources SampleGame(int version, int quitAfterFrames = 0);

class LaunchWorld {
 public:
  // A fresh folder (package, data, cdn) named after the running test, and
  // the server over its cdn folder.
  LaunchWorld();
  ~LaunchWorld();

  // Writes the package of `game` with the build settings' update mode
  // (0 none, 1 test screen, 2 update) and `settings`, extra members of the
  // build settings (JSON members without braces).
  void InstallPackage(const GameSources& game, int updateMode = 2, const std::string& settings = "");
  // Publishes `game` on the CDN: manifest, resource configuration, files
  // and scripts (the full package of every listed version, and patches from
  // each earlier one to `game.version`). `frameworkVer` and `forceUpdate`
  // go into the manifest.
  void PublishCdn(const GameSources& game, const std::vector<GameSources>& earlier = {}, int frameworkVer = 1,
                  bool forceUpdate = false, const std::string& helpUrl = "");

  // Writes the detached signatures of the published documents (static
  // configuration, manifest, resource configurations, script manifest).
  void SignCdn(const std::string& privateKeyPem);

  // The CDN root the client uses ("{base}/cdn/game/android").
  std::string CdnRoot() const;
  std::filesystem::path CdnFolder() const;

  std::filesystem::path root, package, data, served;
  std::unique_ptr<tessera::testing::TestServer> server;
};

// The encrypted script package of `scripts` at `version`.
std::vector<uint8_t> BuildScriptPackage(const SourceFiles& scripts, int version, const std::filesystem::path& work);

void WriteFile(const std::filesystem::path& path, const std::string& text);

}  // namespace tessera::testing
