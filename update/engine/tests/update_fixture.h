#pragma once
// A local CDN and an installed package for update-engine tests: versions
// are published with tessera-pack's publisher into a folder that a
// loopback tessera::testing::TestServer serves (it is also the configuration server),
// the package folder is made from version 1, and each test runs the real
// engine over a fresh data folder, frames driven by hand.
//
// Layout under the scratch folder:
//   cdn/game/android/             the CDN root and configuration server
//   package/                      resConfig.jz, script, gameres/
//   data/                         the engine's data folder
//   src/vN/                       the resource files of version N

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "testing/log_capture.h"
#include "tools/pack/cdn_commands.h"
#include "testing/test_server.h"
#include "update/engine/asset_update.h"
#include "update/engine/update_sequence.h"

namespace tessera::update_test {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;  // relative name -> content

// Deterministic content of `size` bytes that differs per `seed`.
std::string Content(size_t size, int seed);

class UpdateFixture : public ::testing::Test {
 protected:
  UpdateFixture();
  ~UpdateFixture() override;

  // ---- the CDN
  struct Version {
    Files resources;
    Files scripts;  // loose script files of the version's package
    bool zip = false;
    std::vector<std::string> zipped;  // only these (when `zip` is false)
    float resSize = 1.0f;
    std::optional<double> rollout;
    std::optional<double> expiresDays;
    int deltaBases = 0;  // binary deltas from this many earlier versions
  };
  pack::CdnPublishReport Publish(int version, const Version& content);
  // Installs version `version` (already published) as the package: its
  // configuration with every entry packaged, its script and files.
  // `miniLeftOut` names resources a reduced package leaves out.
  void MakePackage(int version, const std::vector<std::string>& miniLeftOut = {});
  // Publishes signed from now on, with the client holding the public key.
  void SignUpdates();
  void WriteStaticConfig(const std::vector<std::string>& cdnUrls);
  std::string CdnUrl() const { return server->BaseUrl(); }
  std::string CdnRootUrl() const { return server->BaseUrl() + "/game/android"; }
  const fs::path& cdn() const { return cdn_; }
  std::string ResPath(const std::string& bundleName, int version) const;  // "/game/android/res/..."
  // The Range header of the server's last request for `path` ("" without one).
  std::string LastRange(const std::string& path) const;

  // Mounts a tmpfs of `size` ("256k") as the data folder until the fixture
  // ends; the reason to skip when this machine cannot.
  std::optional<std::string> MountSmallDataFolder(const std::string& size);

  // ---- the client
  // A new engine over the same folders (the old one quits first, which saves).
  void StartEngine();
  void StopEngine();
  AssetUpdate& update() { return *AssetUpdate::Instance(); }
  // Runs the whole update sequence; false when it did not end in time.
  bool RunUpdate(float frameSeconds = 0.1f);
  bool Pump(const std::function<bool()>& done, float frameSeconds = 0.1f);
  std::optional<UpdateSequence> sequence;

  // The data folder's resource configuration as saved.
  std::optional<ResConfig> SavedResConfig() const;
  // The files under the download folder, by path relative to it.
  std::vector<std::string> DownloadedFiles() const;

  bool Logged(std::string_view line) const;
  bool LoggedContaining(std::string_view part) const;
  std::vector<std::string> Log() const;
  void ClearLog();

  // First, so it also hears the engines and the server stop.
  tessera::testing::LogCapture engineLog;
  fs::path root;
  fs::path package;
  fs::path data;
  std::unique_ptr<tessera::testing::TestServer> server;
  std::unique_ptr<engine::Engine> engine;
  UpdateHost host;           // given to every engine started
  UpdateSettings settings;   // given to every engine started
  std::string signKeyPem;    // publishes signed when set

 private:
  fs::path cdn_;
  bool dataMounted_ = false;
};

}  // namespace tessera::update_test
