#include "update/game_res_path.h"

#include <optional>

#include "engine/engine.h"
#include "update/update_reset.h"

namespace tessera {
namespace {

using engine::RuntimePlatform;

struct PathCache {
  std::optional<std::string> persistentDataPath;
  std::optional<std::string> bundleRoot;
  std::optional<std::string> packageBundleRoot;
  std::optional<std::string> packageResUrlRoot;
  std::optional<std::string> androidDllRoot;
  std::function<std::string()> internalStoragePath;
};

PathCache& Cache() {
  EnlistUpdateState();
  static PathCache cache;
  return cache;
}

engine::Application& App() { return engine::Engine::Current().application(); }

bool IsWindows(RuntimePlatform p) { return p == RuntimePlatform::WindowsEditor || p == RuntimePlatform::WindowsPlayer; }

template <class Make>
const std::string& Cached(std::optional<std::string>& slot, Make make) {
  // An empty path still counts as cached, since the test is whether the optional is set. The
  // returned reference points into the cache, so it must not be kept across Reset.
  if (!slot) slot = make();
  return *slot;
}

}  // namespace

const std::string& GameResPath::persistentDataPath() {
  return Cached(Cache().persistentDataPath, [] { return App().persistentDataPath(); });
}

const std::string& GameResPath::bundleRoot() {
  return Cached(Cache().bundleRoot, [] { return persistentDataPath() + "/" + std::string(BUNDLE_ROOT); });
}

const std::string& GameResPath::packageBundleRoot() {
  return Cached(Cache().packageBundleRoot,
                [] { return App().streamingAssetsPath() + "/" + std::string(BUNDLE_ROOT); });
}

const std::string& GameResPath::packageResUrlRoot() {
  return Cached(Cache().packageResUrlRoot, [] {
    const std::string& folder = App().streamingAssetsPath();
    // On Android the folder is used without a scheme; elsewhere it becomes a file URL.
    if (App().platform() == RuntimePlatform::Android) return folder;
    return GetLocalFileUrl(folder);
  });
}

std::string GameResPath::dllBackupRoot() { return persistentDataPath() + "/BackupDll"; }

std::string GameResPath::dllRoot() {
  if (App().platform() == RuntimePlatform::Android) {
    return Cached(Cache().androidDllRoot, [] {
      auto& source = Cache().internalStoragePath;
      // Without a source the result is "/dlls", and that too is cached: a source installed after
      // the first call has no effect until Reset.
      return (source ? source() : std::string()) + "/dlls";
    });
  }
  return persistentDataPath() + "/Managed";
}

std::string GameResPath::GetLocalFileUrl(std::string_view filePath) {
  std::string scheme = IsWindows(App().platform()) ? "file:///" : "file://";
  return scheme + std::string(filePath);
}

std::string GameResPath::DataFile(std::string_view name) { return persistentDataPath() + "/" + std::string(name); }

void GameResPath::SetInternalStoragePathSource(std::function<std::string()> source) {
  Cache().internalStoragePath = std::move(source);
}

// Drops the internal storage source as well, so it has to be installed again before dllRoot is
// next used on Android.
void GameResPath::Reset() { Cache() = PathCache{}; }

}  // namespace tessera
