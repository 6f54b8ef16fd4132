#pragma once
// AssetManager: turns asset paths into loaded engine objects. Every asset
// lives in a bundle of the current resource configuration, which says where
// the bundle's file lies (data folder or package, maybe at a byte offset)
// and which bundles it needs. The manager opens bundles and their
// dependencies, loads synchronously or through a prioritised asynchronous
// queue (lowest priority value first, equal values in arrival order; at
// most 8 bundle routines at once, topped up once per frame; one routine per
// bundle however many callers; one open per dependency however many
// routines need it), opens the "preload" bundles at start and keeps one
// AssetBundleInfo record per bundle, closing bundles when neither running
// loads nor references hold them. Atlas and font bundles, and "preload"
// ones, stay open for the run.
//
// A component on the persistent scene object "AssetManager"
// (CreateInstance). Main thread: loads run as routines of this component.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "assets/asset_bundle_info.h"
#include "assets/asset_handler.h"
#include "assets/asset_load_request.h"
#include "assets/asset_update_link.h"
#include "assets/stable_priority_queue.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/scene/component.h"

namespace tessera {

enum class ResLoadMode { AssetBundle };

class AssetManager : public engine::Component {
 public:
  static constexpr int DEFAULT_PRIORITY = 100;

  static AssetManager* Instance();
  // Creates the "AssetManager" object kept across scenes; a second call
  // logs "AssetManager.Instance already exist" and changes nothing.
  static void CreateInstance();

  // The update engine's side (not owned; clear it before it goes away).
  void SetUpdateLink(AssetUpdateLink* link) { _link = link; }
  AssetUpdateLink* updateLink() const { return _link; }
  ResLoadMode loadMode() const { return ResLoadMode::AssetBundle; }

  // Opens the "preload" bundles one at a time, fills the shader table from
  // "common/allshader", tells the update engine, waits a frame, then calls
  // onFinish. Reference and unload operations do nothing before it ran.
  void LoadCommonAsset(std::function<void()> onFinish);
  bool commonAssetsLoaded() const { return _commonLoaded; }

  // Synchronous load; the type comes from the path's ending when not given.
  // Null for an unknown bundle, a failed open or a missing asset (logged).
  // Throws std::invalid_argument for a path whose group is unknown.
  std::shared_ptr<engine::Asset> LoadAsset(std::string_view assetPath,
                                           std::optional<engine::ObjectType> type = std::nullopt);
  template <class T>
  std::shared_ptr<T> LoadAsset(std::string_view assetPath) {
    return std::dynamic_pointer_cast<T>(LoadAsset(assetPath, engine::ObjectType::Of<T>()));
  }

  std::shared_ptr<AssetHandler> LoadAssetAsync(std::string_view path, OnLoadFinish onFinish, OnLoadError onError = {},
                                               std::optional<engine::ObjectType> type = std::nullopt,
                                               int priority = DEFAULT_PRIORITY);
  std::shared_ptr<AssetHandler> LoadAssetAsync(std::string_view path, std::string bundleName, std::string assetName,
                                               OnLoadFinish onFinish, OnLoadError onError = {},
                                               std::optional<engine::ObjectType> type = std::nullopt,
                                               int priority = DEFAULT_PRIORITY);
  // Queues a bundle whose request waits (a deferred bundle that arrived).
  void EnqueueBundle(const std::string& bundleName, int priority);
  void ProcessLoadQueue();

  void AddAssetBundleRef(std::string_view assetPath);
  void DelAssetBundleRef(std::string_view assetPath);
  void UnloadAssetBundle(std::string_view assetPath, bool unloadAll = false);
  void UnloadUnusedAssetBundle();
  void UnloadAllAtlas();
  // The bundle's file changed (development mode): the next load opens the
  // new one; what was loaded from the old one stays as it is. Nothing
  // happens while a load of it is running.
  void ReopenChangedBundle(const std::string& bundleName);

  // From "common/allshader", else the engine's built-in shader of that name.
  std::shared_ptr<engine::Shader> FindShader(std::string_view shaderName) const;

  // Files shipped in the package (the package folder; paths may not leave it).
  static std::optional<std::vector<uint8_t>> LoadStreamingFile(std::string_view path);
  // A texture with clamped wrapping, left empty (0 x 0) when the read failed.
  static std::shared_ptr<engine::Texture2D> LoadStreamingAssetsTexture(std::string_view path);
  static std::optional<std::string> LoadStreamingAssetsText(std::string_view path);

  // State, for the update engine and tests.
  AssetBundleInfo* FindRecord(std::string_view bundleName) const;
  size_t recordCount() const { return _abInfoDic.size(); }
  size_t queuedCount() const { return _loadingQueue.size(); }
  size_t processingCount() const { return _processingRequests.size(); }
  size_t pendingRequestCount() const { return _loadRequestDic.size(); }
  bool processingActive() const { return _processingActive; }
  int maxProcessCount() const { return _maxProcessCount; }
  const std::map<std::string, std::shared_ptr<engine::Shader>, std::less<>>& shaderInfoDic() const { return _shaderInfoDic; }

  void OnDestroy() override;

 private:
  const ResConfig* Config() const { return _link ? _link->curResConfig() : nullptr; }
  const internalResConfig* Offsets() const { return _link ? _link->curInternalResConfig() : nullptr; }
  std::string BundlePath(const ResInfo& info) const { return _link ? _link->BundlePath(info) : info.loadPath(nullptr); }
  std::shared_ptr<AssetBundleInfo> Record(const std::string& bundleName);
  void FetchIfDeferred(std::string_view bundleName);
  bool OpenSync(AssetBundleInfo& record, const ResInfo& info);
  std::shared_ptr<engine::AssetBundleCreateRequest> SharedOpen(const std::string& bundleName, const ResInfo& info);
  engine::Routine AwaitOpen(std::shared_ptr<AssetBundleInfo> record);
  void StartDispatcher();
  void ForEachDependency(std::string_view bundleName, const std::function<void(const std::string&)>& fn) const;

  engine::Routine CommonAssetRoutine(std::function<void()> onFinish);
  engine::Routine Dispatcher();
  engine::Routine BundleLoadRoutine(std::shared_ptr<AssetLoadRequest> request);

  AssetUpdateLink* _link = nullptr;
  bool _commonLoaded = false;
  std::map<std::string, std::shared_ptr<engine::Shader>, std::less<>> _shaderInfoDic;
  std::unordered_map<std::string, std::shared_ptr<AssetBundleInfo>> _abInfoDic;
  StablePriorityQueue<std::string> _loadingQueue;
  std::unordered_map<std::string, std::shared_ptr<AssetLoadRequest>> _loadRequestDic;
  int _maxProcessCount = 8;
  bool _processingActive = false;
  std::set<std::shared_ptr<AssetLoadRequest>> _processingRequests;
  std::unordered_map<std::string, std::shared_ptr<engine::AssetBundleCreateRequest>> _createBundleRequestDic;
};

}  // namespace tessera
