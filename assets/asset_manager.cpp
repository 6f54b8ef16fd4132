/*
 * Opens bundles with their dependencies, hands out assets from them, and closes them once nothing
 * holds them. An asynchronous load becomes a handler on the bundle's request; the request's name
 * waits in the queue until Dispatcher starts BundleLoadRoutine, which opens, caches, answers the
 * handlers and then removes the request. The synchronous path opens through OpenSync in the same
 * call and uses neither queue nor requests. Both store their results in the records of _abInfoDic,
 * which the reference and unload functions work on. Those functions return at once until
 * LoadCommonAsset has started its routine.
 */
#include "assets/asset_manager.h"

#include "assets/asset_name_info.h"
#include "assets/asset_type.h"
#include "logging/game_debug.h"
#include "engine/bundle/package_file.h"
#include "engine/scene/scene_object.h"
#include "update/game_res_path.h"

namespace tessera {
namespace {

AssetManager* gInstance = nullptr;

constexpr std::string_view ALL_SHADER_BUNDLE = "common/allshader";
// Used in place of an asset path as a reference key, so preloaded records keep a refCount() of at
// least 1 and Unload refuses them.
constexpr std::string_view PRELOAD_REF = "preload";

bool NeverClosed(std::string_view bundleName) {
  return bundleName.starts_with("atlas/") || bundleName.starts_with("font/");
}

// Keeps a throwing caller's callback from cutting off the routine that runs it, which still has
// other handlers to answer and counts to lower. It catches what derives from std::exception.
void SafeCall(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    GameDebug::LogException(e);
  }
}

}  // namespace

AssetManager* AssetManager::Instance() { return gInstance; }

void AssetManager::CreateInstance() {
  if (gInstance) {
    GameDebug::LogError("AssetManager.Instance already exist");
    return;
  }
  auto* object = engine::SceneObject::Create("AssetManager");
  object->DontDestroyOnLoad();
  gInstance = object->AddComponent<AssetManager>();
}

void AssetManager::OnDestroy() {
  // The comparison keeps the destruction of some other AssetManager component from clearing the
  // registered one.
  if (gInstance == this) gInstance = nullptr;
}

std::shared_ptr<AssetBundleInfo> AssetManager::Record(const std::string& bundleName) {
  // operator[] inserts a null slot for a new name, which is filled at once. A record may therefore
  // exist long before its bundle is open, or after the open failed.
  auto& slot = _abInfoDic[bundleName];
  if (!slot) slot = std::make_shared<AssetBundleInfo>(bundleName);
  return slot;
}

// Unlike Record, this never creates an entry. The pointer is borrowed and is valid only while the
// record stays in the dictionary, so do not keep it across a wait or an unload.
AssetBundleInfo* AssetManager::FindRecord(std::string_view bundleName) const {
  auto it = _abInfoDic.find(std::string(bundleName));
  return it == _abInfoDic.end() ? nullptr : it->second.get();
}

void AssetManager::ForEachDependency(std::string_view bundleName, const std::function<void(const std::string&)>& fn) const {
  const ResConfig* config = Config();
  if (!config) return;
  for (const auto& dep : config->GetAllDependencies(bundleName)) fn(dep);
}

void AssetManager::FetchIfDeferred(std::string_view bundleName) {
  if (_link && _link->ValidateMiniRes(bundleName)) _link->DownloadMiniResNow(bundleName);
}

// ---- common assets ----

void AssetManager::LoadCommonAsset(std::function<void()> onFinish) {
  StartRoutine(CommonAssetRoutine(std::move(onFinish)));
}

engine::Routine AssetManager::CommonAssetRoutine(std::function<void()> onFinish) {
  // Records made by loads that ran before are kept: dropping them would
  // leave their bundles open with nobody to close them.
  _commonLoaded = true;
  if (const ResConfig* config = Config()) {
    _abInfoDic.reserve(config->Manifest.size());
    // The names are copied out first because the loop below waits across frames, during which the
    // update side may switch configurations. For the same reason each round fetches the
    // configuration anew instead of using the pointer from above.
    std::vector<std::string> preload;
    for (const ResInfo& info : config->Manifest) {
      if (info.preload) preload.push_back(info.bundleName.str());
    }
    for (const std::string& name : preload) {
      auto record = Record(name);
      // Taken before the open, so an UnloadUnusedAssetBundle call during the wait cannot drop the
      // record.
      record->AddRef(PRELOAD_REF);
      const ResInfo* info = Config() ? Config()->GetResInfo(name) : nullptr;
      if (!record->assetBundle && info) {
        SharedOpen(name, *info);
        co_await AwaitOpen(record);
      }
      // A preload bundle that failed to open is passed over; the remaining ones still load and
      // onFinish still runs.
      if (!record->assetBundle) continue;
      if (name == ALL_SHADER_BUNDLE) {
        auto shaders = record->assetBundle->LoadAllAssets(engine::ObjectType::Of<engine::Shader>());
        _shaderInfoDic.clear();
        for (const auto& s : shaders) {
          if (s) _shaderInfoDic[s->name()] = std::static_pointer_cast<engine::Shader>(s);
        }
      }
    }
  }
  if (_link) _link->OnCommonAssetsLoaded();
  co_await engine::NextFrame{};
  if (onFinish) SafeCall(onFinish);
}

// ---- synchronous load ----

bool AssetManager::OpenSync(AssetBundleInfo& record, const ResInfo& info) {
  // The offset is clamped before the cast because a negative int would turn into a huge unsigned
  // one: -1 would become 18446744073709551615. Clamped, it reads from the start of the file.
  auto bundle = engine::AssetBundle::LoadFromFile(BundlePath(info), uint64_t(std::max(0, info.bundleOffset(Offsets()))));
  if (!bundle) {
    GameDebug::LogError("Load <" + record.bundleName + "> AssetBundle is null");
    GameDebug::Log(bundle.error());
    return false;
  }
  record.Load(std::move(bundle.value()));
  return true;
}

// Resolves the path to a bundle, opens missing dependencies and then the bundle itself, and reads
// the asset straight from it, past the cache that asynchronous loads fill. It takes no reference
// and no loading count, so a caller that needs the bundle to stay open must call
// AddAssetBundleRef.
std::shared_ptr<engine::Asset> AssetManager::LoadAsset(std::string_view assetPath, std::optional<engine::ObjectType> type) {
  const AssetNameInfo& name = AssetNameInfo::ParseAssetPath(assetPath);
  const ResConfig* config = Config();
  if (!config || !name.bundleName) return nullptr;
  const std::string& bundleName = *name.bundleName;
  const ResInfo* info = config->GetResInfo(bundleName);
  if (!info) {
    GameDebug::LogError("加载失败1，没有<" + bundleName + ">资源的信息");
    return nullptr;
  }
  FetchIfDeferred(bundleName);
  auto record = Record(bundleName);
  if (!record->assetBundle) {
    if (!info->Dependencies.empty()) {
      // Dependencies are opened before the bundle, so that what its assets refer to is available
      // when they load. One that is unknown or fails to open is logged, and the load goes on
      // without it.
      for (const auto& dep : config->GetAllDependencies(bundleName)) {
        FetchIfDeferred(dep);
        auto depRecord = Record(dep);
        if (depRecord->assetBundle) continue;
        const ResInfo* depInfo = config->GetResInfo(dep);
        if (!depInfo) {
          GameDebug::LogError("refResInfo is null: " + dep);
          continue;
        }
        OpenSync(*depRecord, *depInfo);
      }
    }
    OpenSync(*record, *info);
  }
  // If the open failed, the record holds no bundle and this returns null.
  return record->LoadAsset(*name.assetName, type ? *type : AssetType::GetAssetType(assetPath));
}

// ---- asynchronous loads ----

std::shared_ptr<AssetHandler> AssetManager::LoadAssetAsync(std::string_view path, OnLoadFinish onFinish, OnLoadError onError,
                                                           std::optional<engine::ObjectType> type, int priority) {
  const AssetNameInfo& name = AssetNameInfo::ParseAssetPath(path);
  return LoadAssetAsync(path, name.bundleName.value_or(""), name.assetName.value_or(""), std::move(onFinish),
                        std::move(onError), type, priority);
}

std::shared_ptr<AssetHandler> AssetManager::LoadAssetAsync(std::string_view path, std::string bundleName,
                                                           std::string assetName, OnLoadFinish onFinish,
                                                           OnLoadError onError, std::optional<engine::ObjectType> type,
                                                           int priority) {
  engine::ObjectType kind = type ? *type : AssetType::GetAssetType(assetName);
  const bool deferred = _link && _link->ValidateMiniRes(bundleName);
  std::shared_ptr<AssetHandler> handler;
  if (auto it = _loadRequestDic.find(bundleName); it != _loadRequestDic.end()) {
    // A caller joining a pending request does not change its place: if the first asked with
    // priority 100 and the second with 1, the bundle stays queued at 100. The second priority is
    // not used.
    handler = it->second->AddHandler(std::string(path), std::move(assetName), kind, std::move(onFinish), std::move(onError));
  } else {
    auto request = std::make_shared<AssetLoadRequest>(bundleName);
    handler = request->AddHandler(std::string(path), std::move(assetName), kind, std::move(onFinish), std::move(onError));
    _loadRequestDic.emplace(bundleName, request);
    // A deferred bundle has its request registered but is kept out of the loading queue. It gets
    // there through EnqueueBundle once its file has arrived; later callers meanwhile join the same
    // request.
    if (deferred) {
      _link->QueueMiniResDownload(bundleName);
    } else {
      _loadingQueue.Push(bundleName, priority);
    }
  }
  StartDispatcher();
  return handler;
}

void AssetManager::EnqueueBundle(const std::string& bundleName, int priority) {
  // With no request waiting there is nobody to answer, so the bundle is not queued.
  if (!_loadRequestDic.contains(bundleName)) return;
  _loadingQueue.Push(bundleName, priority);
  StartDispatcher();
}

void AssetManager::ProcessLoadQueue() { StartDispatcher(); }

void AssetManager::StartDispatcher() {
  // The flag allows one dispatcher at a time; a running one picks up new entries by itself, as it
  // loops until the queue is empty.
  if (!_processingActive && !_loadingQueue.empty()) StartRoutine(Dispatcher());
}

engine::Routine AssetManager::Dispatcher() {
  _processingActive = true;
  while (!_loadingQueue.empty()) {
    // Waiting before taking anything lets requests made in the same frame gather, so priority
    // rather than call order decides among them. It also makes the "continue" below wait a frame
    // instead of spinning while all places are taken.
    co_await engine::NextFrame{};
    if (_processingRequests.size() >= size_t(_maxProcessCount)) continue;
    // With 10 queued, 3 running and a limit of 8, this takes min(10, 8 - 3) = 5.
    size_t take = std::min(_loadingQueue.size(), size_t(_maxProcessCount) - _processingRequests.size());
    for (size_t i = 0; i < take; ++i) {
      std::string name = _loadingQueue.Pop();
      auto it = _loadRequestDic.find(name);
      // A name can be queued more than once, or outlive its request. Such an entry is dropped,
      // though it still uses up one of this frame's places.
      if (it == _loadRequestDic.end() || _processingRequests.contains(it->second)) continue;
      auto request = it->second;
      // Entered before the routine starts, because the routine removes the request itself when it
      // ends and may do so without waiting.
      _processingRequests.insert(request);
      StartRoutine(BundleLoadRoutine(std::move(request)));
    }
  }
  // No wait lies between the last emptiness check and this line, so an entry cannot slip in
  // unnoticed while the flag is still set.
  _processingActive = false;
}

// Opens a bundle asynchronously, sharing one open among everyone who needs
// it at the same time.
std::shared_ptr<engine::AssetBundleCreateRequest> AssetManager::SharedOpen(const std::string& bundleName, const ResInfo& info) {
  // The entry stays until AwaitOpen takes it out after completion. A caller of SharedOpen must
  // therefore follow up with AwaitOpen, or the finished open is never stored in a record.
  auto& slot = _createBundleRequestDic[bundleName];
  if (!slot) {
    slot = engine::AssetBundle::LoadFromFileAsync(BundlePath(info), uint64_t(std::max(0, info.bundleOffset(Offsets()))));
  }
  return slot;
}

// Waits for the pending open of the record's bundle and stores the result.
engine::Routine AssetManager::AwaitOpen(std::shared_ptr<AssetBundleInfo> record) {
  auto it = _createBundleRequestDic.find(record->bundleName);
  // Nothing is pending, for instance because the open was never started. The record stays as it
  // is, so callers check assetBundle afterwards.
  if (it == _createBundleRequestDic.end()) co_return;
  auto request = it->second;
  while (!request->isDone()) co_await engine::NextFrame{};
  // Erases the entry only if it is still the one waited for: ReopenChangedBundle may have dropped
  // it meanwhile and a newer open may stand in its place. Several routines can wait on one
  // request, and the first to resume removes it.
  if (auto now = _createBundleRequestDic.find(record->bundleName); now != _createBundleRequestDic.end() && now->second == request) {
    _createBundleRequestDic.erase(now);
  }
  if (record->assetBundle) co_return;  // another routine stored it already
  if (request->assetBundle()) {
    // Goes through Load rather than a plain assignment so that an "atlas/" bundle also gets its
    // atlases.
    record->Load(request->assetBundle());
  } else {
    GameDebug::LogError("加载AssetBundle失败: " + record->bundleName);
    GameDebug::Log(request->error());
  }
}

// Serves one request from open to callbacks. Counts are raised on the bundle and its dependencies
// before the first wait, the opens are started together and then awaited, the assets are cached,
// the handlers answered, and only then the counts lowered and the request removed. An exit path
// added after the counts are raised must lower them again and call finish.
engine::Routine AssetManager::BundleLoadRoutine(std::shared_ptr<AssetLoadRequest> request) {
  const std::string name = request->bundleName;
  auto finish = [this, request, name] {
    _processingRequests.erase(request);
    // Until this runs, new callers for the bundle join this request. The comparison protects a
    // different request that may be registered under the same name.
    if (auto it = _loadRequestDic.find(name); it != _loadRequestDic.end() && it->second == request) _loadRequestDic.erase(it);
  };
  // All handlers were disposed while the request waited, so nothing is opened.
  if (!request->isValid()) {
    finish();
    co_return;
  }
  const ResConfig* config = Config();
  const ResInfo* info = config ? config->GetResInfo(name) : nullptr;
  if (!info) {
    GameDebug::LogError("加载失败2，没有<" + name + ">资源的信息");
    // Every caller hears back once, also about a bundle nobody knows.
    for (size_t i = 0; i < request->Handlers.size(); ++i) {
      // Iterating by index and rereading the size also answers handlers that a callback adds to
      // this request; iterators would be invalidated by the growing vector.
      auto handler = request->Handlers[i];
      if (!handler->disposed) SafeCall([&] { handler->OnError(); });
    }
    finish();
    co_return;
  }
  auto record = Record(name);
  // While the count is above zero the record reports itself in use, so Unload refuses it during
  // the waits below.
  record->AddLoadingCount();
  std::vector<std::string> deps;
  std::vector<std::shared_ptr<AssetBundleInfo>> depRecords;
  if (!info->Dependencies.empty()) deps = config->GetAllDependencies(name);
  for (const auto& dep : deps) {
    depRecords.push_back(Record(dep));
    depRecords.back()->AddLoadingCount();
  }
  // First start every missing open, then wait for them in the next loop, so that dependencies load
  // side by side instead of one after another.
  for (size_t i = 0; i < deps.size(); ++i) {
    if (depRecords[i]->assetBundle || _createBundleRequestDic.contains(deps[i])) continue;
    const ResInfo* depInfo = config->GetResInfo(deps[i]);
    if (!depInfo) {
      GameDebug::LogError("refResInfo is null: " + deps[i]);
      continue;
    }
    SharedOpen(deps[i], *depInfo);
  }
  for (const auto& depRecord : depRecords) {
    // Checked again here because another routine may have stored the bundle during an earlier
    // wait. A dependency that fails leaves its record empty and does not stop this load.
    if (!depRecord->assetBundle) co_await AwaitOpen(depRecord);
  }
  if (!record->assetBundle) {
    // Shared too: the bundle may be opening as another request's dependency.
    if (const ResInfo* again = Config() ? Config()->GetResInfo(name) : nullptr) SharedOpen(name, *again);
    co_await AwaitOpen(record);
  }
  // Caching is done once per record, so later requests are answered from memory. After a failed
  // open it stores nothing, and the handlers below get OnError.
  if (!record->onlyAsset && !record->assetList) co_await record->CacheAllAssetAsync();
  for (size_t i = 0; i < request->Handlers.size(); ++i) {
    auto handler = request->Handlers[i];  // callbacks may add handlers
    if (handler->disposed) continue;
    SafeCall([&] {
      // A bundle with a single asset answers with it whatever name or type was asked for; only
      // larger bundles are searched.
      if (record->onlyAsset) {
        handler->Excute(record->onlyAsset);
      } else if (auto asset = record->assetList ? record->FindAsset(handler->assetName, handler->type) : nullptr) {
        handler->Excute(asset);
      } else {
        handler->OnError();
      }
    });
  }
  // Lowered after the callbacks, so a caller can take its reference in the callback while the
  // bundle is still protected from closing.
  record->DelLoaingCount();
  for (const auto& depRecord : depRecords) depRecord->DelLoaingCount();
  finish();
}

// ---- references and closing ----

void AssetManager::AddAssetBundleRef(std::string_view assetPath) {
  if (!_commonLoaded) return;
  const AssetNameInfo& name = AssetNameInfo::ParseAssetPath(assetPath);
  if (!name.bundleName) return;
  AssetBundleInfo* record = FindRecord(*name.bundleName);
  if (!record) {
    GameDebug::LogError("AddAssetBundleRef Error! " + *name.bundleName);
    return;
  }
  record->AddRef(assetPath);
  ForEachDependency(*name.bundleName, [&](const std::string& dep) {
    if (AssetBundleInfo* r = FindRecord(dep)) {
      r->AddRef(assetPath);
    } else {
      GameDebug::LogError("AddAssetBundleRef Error! " + dep);
    }
  });
}

// Mirrors AddAssetBundleRef and must be called once for each add. It only lowers counts; closing
// is left to UnloadAssetBundle or UnloadUnusedAssetBundle.
void AssetManager::DelAssetBundleRef(std::string_view assetPath) {
  if (!_commonLoaded) return;
  const AssetNameInfo& name = AssetNameInfo::ParseAssetPath(assetPath);
  if (!name.bundleName) return;
  AssetBundleInfo* record = FindRecord(*name.bundleName);
  if (!record) {
    GameDebug::LogError("DelAssetBundleRef Error! " + *name.bundleName);
    return;
  }
  record->DelRef(assetPath);
  ForEachDependency(*name.bundleName, [&](const std::string& dep) {
    if (AssetBundleInfo* r = FindRecord(dep)) {
      r->DelRef(assetPath);
    } else {
      GameDebug::LogError("DelAssetBundleRef Error! " + dep);
    }
  });
}

void AssetManager::UnloadAssetBundle(std::string_view assetPath, bool unloadAll) {
  if (!_commonLoaded) return;
  const AssetNameInfo& name = AssetNameInfo::ParseAssetPath(assetPath);
  if (!name.bundleName || NeverClosed(*name.bundleName) || !FindRecord(*name.bundleName)) return;
  // Tries one bundle at a time: a dependency that another path or load still holds refuses and
  // stays, while the others close. Erasing the record also lets go of the assets cached in it.
  auto close = [&](const std::string& bundle) {
    if (NeverClosed(bundle)) return;
    auto it = _abInfoDic.find(bundle);
    if (it != _abInfoDic.end() && it->second->Unload(unloadAll)) _abInfoDic.erase(it);
  };
  ForEachDependency(*name.bundleName, close);
  close(*name.bundleName);
}

void AssetManager::UnloadUnusedAssetBundle() {
  if (!_commonLoaded) return;
  // The predicate does the closing itself, and its true result removes the record. The name check
  // has to come first, or atlas and font bundles would be closed as well.
  std::erase_if(_abInfoDic, [](const auto& entry) { return !NeverClosed(entry.first) && entry.second->Unload(false); });
}

void AssetManager::ReopenChangedBundle(const std::string& bundleName) {
  auto it = _abInfoDic.find(bundleName);
  if (it == _abInfoDic.end() || it->second->loadingCount > 0) return;
  // Forgets a pending open of the old file, so the next SharedOpen starts a new one.
  _createBundleRequestDic.erase(bundleName);
  // Closes the bundle directly, since the record's own Unload would refuse while references exist.
  // The record and its references remain, and false leaves the loaded objects alive.
  if (it->second->assetBundle) it->second->assetBundle->Unload(false);
  it->second->assetBundle = nullptr;
}

void AssetManager::UnloadAllAtlas() {
  // Records without atlases or with a running load return false from UnloadAtlas and are left
  // unchanged.
  for (auto& [name, record] : _abInfoDic) record->UnloadAtlas();
}

std::shared_ptr<engine::Shader> AssetManager::FindShader(std::string_view shaderName) const {
  if (auto it = _shaderInfoDic.find(shaderName); it != _shaderInfoDic.end()) return it->second;
  return engine::Shader::Find(shaderName);
}

// ---- package files ----

std::optional<std::vector<uint8_t>> AssetManager::LoadStreamingFile(std::string_view path) {
  return engine::ReadPackageFile(path);
}

std::shared_ptr<engine::Texture2D> AssetManager::LoadStreamingAssetsTexture(std::string_view path) {
  auto texture = std::make_shared<engine::Texture2D>(0, 0);
  texture->set_wrapMode(engine::TextureWrapMode::Clamp);
  // The texture is returned in either case, so callers get a non-null pointer and tell a failed
  // read by its 0 x 0 size.
  if (auto bytes = LoadStreamingFile(path)) texture->LoadImage(*bytes);
  return texture;
}

std::optional<std::string> AssetManager::LoadStreamingAssetsText(std::string_view path) {
  auto bytes = LoadStreamingFile(path);
  if (!bytes) return std::nullopt;
  // The bytes are taken over unconverted, including a byte order mark if the file has one. A
  // failed read gives nullopt, which differs from an empty text.
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace tessera
