/*
 * Stages a whole update on one machine: fake versions are published into a scratch folder, served
 * over loopback HTTP, and taken in by an engine stepped by hand. Publish writes the sources of a
 * version and its CDN form, MakePackage turns a published version into the installed package, and
 * StartEngine points the global settings at the server before RunUpdate drives a sequence to its
 * end. Signing, host and settings are passed on when a version is published or an engine starts,
 * so set them before that. The remaining helpers read back what the run left on disk, in the
 * request log and in the engine log.
 */
#include "update/engine/tests/update_fixture.h"

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "logging/game_debug.h"
#include "engine/log/engine_log.h"
#include "engine/web/step_until.h"
#include "io/file_io.h"
#include "io/http/http_controller.h"
#include "update/config_file.h"
#include "update/game_setting.h"
#include "update/mini_res_config.h"

namespace tessera::update_test {

std::string Content(size_t size, int seed) {
  std::string data(size, '\0');
  // The size does not enter the state, so for one seed a shorter result is a prefix of a longer
  // one. Use another seed when the contents must differ from the first bytes.
  uint32_t state = 2166136261u ^ uint32_t(seed);
  for (size_t i = 0; i < size; ++i) {
    state = state * 16777619u + 0x9E3779B9u;
    data[i] = static_cast<char>(state >> 24);
  }
  return data;
}

namespace {

void WriteText(const fs::path& path, std::string_view text) {
  WriteFileBytes(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

UpdateFixture::UpdateFixture() {
  // Retries wait exactly their spacing here, so what a test sees of the
  // engine clock does not depend on a random draw.
  settings.retryJitter = [] { return 0.0; };
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  root = fs::temp_directory_path() / "tessera_update_tests" /
         (std::to_string(getpid()) + "." + info->test_suite_name() + "." + info->name());
  // The process id and test name keep parallel runs apart; clearing the folder covers a reused
  // process id.
  fs::remove_all(root);
  // The server's root is two levels up, at root/cdn, so these folders become the /game/android
  // part of each URL.
  cdn_ = root / "cdn" / "game" / "android";
  package = root / "package";
  // Only named here, not created, so a first launch can start without a data folder.
  data = root / "data";
  fs::create_directories(cdn_);
  fs::create_directories(package);
  server = std::make_unique<tessera::testing::TestServer>(tessera::testing::TestServer::Options{.root = root / "cdn"});
  host.networkType = [] { return std::optional<std::string>("WIFI"); };
  // The engine clock runs ahead of the network while a crowded machine is
  // slow to answer, so its watchdogs are on only in the tests about them.
  settings.stallSeconds = 1e9;
  settings.minBytesPerSecond = 0;
}

UpdateFixture::~UpdateFixture() {
  // The engine stops while its server and data folder still exist. The mount has to go before the
  // folder is deleted, and the detaching unmount works even with files still open. The error_code
  // overload keeps a failed delete from throwing out of the destructor.
  StopEngine();
  server.reset();
  if (dataMounted_) ::umount2(data.c_str(), MNT_DETACH);
  std::error_code ec;
  fs::remove_all(root, ec);
}

// Returns nothing on success and the reason on failure. Call it before the engine starts: a mount
// hides whatever the folder already held.
std::optional<std::string> UpdateFixture::MountSmallDataFolder(const std::string& size) {
  if (geteuid() != 0) return "mounting a small tmpfs as the data folder needs root";
  fs::create_directories(data);
  if (::mount("tmpfs", data.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
    return std::string("this machine does not allow mounting a tmpfs: ") + std::strerror(errno);
  }
  // Set only after the mount succeeded, so the destructor does not unmount a folder that was never
  // mounted.
  dataMounted_ = true;
  return std::nullopt;
}

// Sets both halves of one key pair. Call it before Publish, WriteStaticConfig and StartEngine:
// documents written earlier stay unsigned, while the client gets the public key with its settings.
void UpdateFixture::SignUpdates() {
  auto pair = ManifestSignature::Generate();
  signKeyPem = pair.privateKeyPem;
  settings.manifestPublicKeys = {pair.publicKey};
}

pack::CdnPublishReport UpdateFixture::Publish(int version, const Version& content) {
  fs::path src = root / "src" / ("v" + std::to_string(version));
  // Starting from an empty folder means that publishing a version again drops resources it no
  // longer lists. The folder stays afterwards because MakePackage copies from it.
  fs::remove_all(src);
  fs::create_directories(src);
  for (const auto& [name, text] : content.resources) WriteText(src / name, text);
  pack::CdnPublishOptions options;
  options.out = cdn_;
  options.version = version;
  options.resources = src;
  options.resSize = content.resSize;
  options.buildTime = 1000;
  options.signKeyPem = signKeyPem;
  options.rollout = content.rollout;
  options.expiresDays = content.expiresDays;
  options.deltaBases = content.deltaBases;
  if (!content.scripts.empty()) {
    fs::path scripts = root / "src" / ("s" + std::to_string(version));
    fs::remove_all(scripts);
    for (const auto& [name, text] : content.scripts) WriteText(scripts / name, text);
    options.script = scripts;
  }
  // The zip flag wins over the zipped list. With neither set, zipEntry keeps the publisher's
  // default.
  if (content.zip) {
    options.zipEntry = [](std::string_view) { return true; };
  } else if (!content.zipped.empty()) {
    auto zipped = content.zipped;
    options.zipEntry = [zipped](std::string_view name) {
      return std::find(zipped.begin(), zipped.end(), name) != zipped.end();
    };
  }
  return pack::PublishCdn(options);
}

void UpdateFixture::MakePackage(int version, const std::vector<std::string>& miniLeftOut) {
  // Needs an earlier Publish of the same version, whose configuration and source files are read
  // here. A failed assertion leaves only this function, so the test body goes on unless it checks
  // for a fatal failure.
  auto parsed = ResConfig::ReadFile(ReadFileBytes(cdn_ / "resconfig" / ResConfig::GetRemoteFile(version)), true);
  ASSERT_TRUE(parsed) << parsed.error();
  ResConfig config = std::move(parsed.value());
  fs::path src = root / "src" / ("v" + std::to_string(version));
  for (ResInfo& entry : config.Manifest) {
    // Resources left out are marked as packaged too; only their files are absent, and the reduced
    // configuration below names them.
    entry.isPackageRes = true;
    bool leftOut = std::find(miniLeftOut.begin(), miniLeftOut.end(), entry.bundleName.view()) != miniLeftOut.end();
    if (!leftOut) {
      fs::path target = entry.GetABPath((package / "gameres").string());
      fs::create_directories(fs::path(target).parent_path());
      fs::copy_file(src / entry.bundleName.str(), target, fs::copy_options::overwrite_existing);
    }
  }
  if (!miniLeftOut.empty()) {
    // This flag makes CheckOutGameRes load the list of left-out resources and UpdateGameResRoutine
    // ask the player whether to download now.
    config.isMiniRes = true;
    MiniResConfig mini;
    for (const std::string& name : miniLeftOut) mini.replaceResConfig[name] = "";
    mini.SaveFile(package / "miniResConfig.jz", true);
  }
  config.SaveFile(package / "resConfig.jz", true);
  fs::copy_file(cdn_ / "script" / ("script_" + std::to_string(version)), package / "script",
                fs::copy_options::overwrite_existing);
}

void UpdateFixture::WriteStaticConfig(const std::vector<std::string>& cdnUrls) {
  // The order of the list gives the role: master, slave, then source. An empty list throws from
  // at(), and entries past the third are ignored.
  std::string json = "{\"masterCdnUrl\": \"" + cdnUrls.at(0) + "\"";
  if (cdnUrls.size() > 1) json += ", \"slaveCdnUrl\": \"" + cdnUrls[1] + "\"";
  if (cdnUrls.size() > 2) json += ", \"srcCdnUrl\": \"" + cdnUrls[2] + "\"";
  json += ", \"blacklist\": []}";
  WriteText(cdn_ / "servers" / "staticconfig.txt", json);
  // Signed last, since the signature has to match the finished file.
  if (!signKeyPem.empty()) pack::SignDocument(cdn_ / "servers" / "staticconfig.txt", signKeyPem);
}

std::string UpdateFixture::ResPath(const std::string& bundleName, int version) const {
  auto parsed = ResConfig::ReadFile(ReadFileBytes(cdn_ / "resconfig" / ResConfig::GetRemoteFile(version)), true);
  const ResInfo* entry = parsed ? parsed.value().GetResInfo(bundleName) : nullptr;
  // An unreadable configuration and an unknown bundle both give an empty path.
  if (!entry) return "";
  return entry->GetRemotePath("/game/android/res");
}

std::string UpdateFixture::LastRange(const std::string& path) const {
  std::string range;
  for (const auto& request : server->RequestLog()) {
    // Each later match overwrites the earlier one, so the value left at the end belongs to the
    // newest request.
    if (request.path == path) range = request.Header("Range");
  }
  return range;
}

void UpdateFixture::StartEngine() {
  // The old engine must finish its saving before a new one reads the same data folder.
  StopEngine();
  engine::EngineConfig config;
  config.dataFolder = data.string();
  config.packageFolder = package.string();
  engine = std::make_unique<engine::Engine>(config);
  GameDebug::SetWriteLog(false);
  GameDebug::SetWriteError(false);
  GameSetting::HttpRoot = server->BaseUrl();
  GameSetting::TestHttpRoot = server->BaseUrl();
  // Must match the folder below cdn that the constructor chose, because the configuration URL is
  // built from the root, this name and the platform name.
  GameSetting::ResDir = "game";
  HttpController::Instance().Setup(HttpSettings{.httpDnsServer = ""});
  AssetUpdate* made = AssetUpdate::CreateInstance();
  made->SetHost(host);
  made->SetSettings(settings);
}

void UpdateFixture::StopEngine() {
  // The sequence was built on the AssetUpdate of this engine, so it goes first. Calling this with
  // nothing running does nothing.
  sequence.reset();
  engine.reset();
}

bool UpdateFixture::Pump(const std::function<bool()>& done, float frameSeconds) {
  // Needs a running engine; only RunUpdate starts one by itself.
  return engine::StepUntil(*engine, done, frameSeconds);
}

bool UpdateFixture::RunUpdate(float frameSeconds) {
  if (!engine) StartEngine();
  // Replaces an earlier sequence, so a second call runs a new update on the same engine.
  sequence.emplace(update());
  sequence->Start();
  return Pump([this] { return sequence->ended(); }, frameSeconds);
}

std::optional<ResConfig> UpdateFixture::SavedResConfig() const {
  // Reads the file rather than the engine's memory, so it shows only what was really saved. An
  // absent file and an unreadable one give the same empty result.
  fs::path path = data / "resConfig.jz";
  if (!fs::exists(path)) return std::nullopt;
  auto parsed = ResConfig::ReadFile(ReadFileBytes(path), true);
  if (!parsed) return std::nullopt;
  return std::move(parsed.value());
}

std::vector<std::string> UpdateFixture::DownloadedFiles() const {
  std::vector<std::string> files;
  fs::path folder = data / "gameres";
  std::error_code ec;
  // A download folder that does not exist sets the error code and yields an empty list instead of
  // throwing.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), folder).generic_string());
  }
  // Directory order is unspecified, so sorting lets tests compare against a fixed list.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> UpdateFixture::Log() const { return engineLog.Messages(); }

bool UpdateFixture::Logged(std::string_view line) const { return engineLog.Has(line); }

bool UpdateFixture::LoggedContaining(std::string_view part) const { return engineLog.Contains(part); }

void UpdateFixture::ClearLog() { engineLog.Clear(); }

}  // namespace tessera::update_test
