/*
 * Opens asset bundles and turns their entries into assets, each entry loaded on demand and cached
 * by its index. Opened files pass through Adopt, which allows one open bundle per name, so
 * references between bundles can be resolved by name. The asynchronous paths read and decode on a
 * worker, then post to the main thread, where the registry, the cache and the loaders not marked
 * for any thread are used. Unload drops the file, and the loading methods test for that because a
 * loader can close its own bundle in the middle of a load.
 */
#include "engine/bundle/asset_bundle.h"

#include <algorithm>

#include "engine/bundle/asset_kinds.h"
#include "engine/bundle/resources.h"
#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "engine/core/per_engine.h"

namespace tessera::engine {
namespace {

// Weak references, so being listed does not keep a bundle alive. An entry can outlast its bundle,
// which is why lookups lock it and test isOpen.
struct OpenBundles {
  std::map<std::string, std::weak_ptr<AssetBundle>, std::less<>> byName;
};
OpenBundles& Open() { return PerEngine<OpenBundles>(); }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Work of an asynchronous load done on a worker: decoded payloads, and
// assets for kinds that may load off the main thread.
struct Prepared {
  // Index into the bundle's entries, the same key loaded_ uses.
  size_t entry;
  // Filled when the loader still has to run on the main thread; asset is filled when it has
  // already run.
  std::vector<uint8_t> payload;
  std::shared_ptr<Asset> asset;
  std::string error;
};

// Turns a loader's std::exception into a failed result, so one damaged asset does not end a worker
// job or a LoadAllAssets loop. An asset without a name takes its entry's. The bundle is null on a
// worker.
AssetLoadResult RunLoader(const AssetKind& kind, const BundleEntry& e, std::span<const uint8_t> payload,
                          const std::shared_ptr<const BundleFile>& file, AssetBundle* bundle) {
  try {
    auto result = kind.load(AssetLoadInput{e, payload, file, bundle});
    if (result && result.value() && result.value()->name().empty()) result.value()->set_name(e.name);
    return result;
  } catch (const std::exception& ex) {
    return AssetLoadResult::Fail(ex.what());
  }
}

}  // namespace

AssetBundle::AssetBundle(PrivateTag, std::shared_ptr<const BundleFile> file) : file_(std::move(file)) {
  set_name(file_->bundleName());
}

AssetBundle::~AssetBundle() = default;

BundleResult<std::shared_ptr<AssetBundle>> AssetBundle::Adopt(std::shared_ptr<const BundleFile> file) {
  auto& open = Open().byName;
  // An entry whose bundle has expired or been unloaded does not count, and its slot is overwritten
  // below.
  if (auto it = open.find(file->bundleName()); it != open.end()) {
    if (auto other = it->second.lock(); other && other->isOpen()) {
      return BundleResult<std::shared_ptr<AssetBundle>>::Fail("another bundle named " + file->bundleName() + " is already open");
    }
  }
  auto bundle = std::make_shared<AssetBundle>(PrivateTag{}, std::move(file));
  open[bundle->name()] = bundle;
  return bundle;
}

BundleResult<std::shared_ptr<AssetBundle>> AssetBundle::LoadFromFile(const std::string& path, uint64_t offset) {
  auto file = BundleFile::Open(path, offset);
  if (!file) return BundleResult<std::shared_ptr<AssetBundle>>::Fail(file.error());
  return Adopt(std::move(file.value()));
}

BundleResult<std::shared_ptr<AssetBundle>> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes) {
  auto file = BundleFile::FromMemory(std::move(bytes));
  if (!file) return BundleResult<std::shared_ptr<AssetBundle>>::Fail(file.error());
  return Adopt(std::move(file.value()));
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path, uint64_t offset) {
  auto request = std::make_shared<AssetBundleCreateRequest>();
  Engine& engine = Engine::Current();
  // The kinds whose loaders may run on the worker, looked up now on the main
  // thread so a later registration does not race with the worker.
  std::vector<AssetKind> workerKinds;
  for (const auto& tag : AssetKinds::Tags()) {
    if (auto kind = AssetKinds::Find(tag); kind && kind->anyThread) workerKinds.push_back(std::move(*kind));
  }
  // The worker gets copies of the kinds and touches neither the registry nor a bundle object; the
  // queue is a reference and must outlive the job.
  engine.workers().Submit([request, path, offset, workerKinds = std::move(workerKinds), &queue = engine.mainThread()] {
    auto file = BundleFile::Open(path, offset);
    // A small bundle is in memory whole once open: its assets are decoded
    // here too, sparing a second trip to a worker when they are loaded.
    std::vector<Prepared> prepared;
    if (file && file.value()->totalSize() <= bundle_format::BUFFER_WHOLE_BELOW) {
      const auto& entries = file.value()->index().entries;
      std::vector<const BundleEntry*> wanted;
      std::vector<const AssetKind*> kinds;
      for (const auto& e : entries) {
        auto it = std::find_if(workerKinds.begin(), workerKinds.end(), [&](const AssetKind& k) { return k.tag == e.kind; });
        if (it == workerKinds.end()) continue;
        wanted.push_back(&e);
        kinds.push_back(&*it);
      }
      auto payloads = file.value()->ReadPayloads(wanted);
      for (size_t k = 0; k < wanted.size(); ++k) {
        if (!payloads[k]) continue;  // a later load reports it
        auto result = RunLoader(*kinds[k], *wanted[k], payloads[k].value(), file.value(), nullptr);
        // A failed load is dropped here; LoadEntry later finds nothing cached, tries again and
        // logs the error.
        if (result && result.value()) {
          // The distance from the start of the array is the entry's index: the fourth entry gives
          // 3.
          prepared.push_back({size_t(wanted[k] - entries.data()), {}, std::move(result.value()), {}});
        }
      }
    }
    queue.Post([request, file = std::move(file), prepared = std::move(prepared)]() mutable {
      if (file) {
        // Adopt runs here, not on the worker, because it changes the registry. If the name was
        // taken meanwhile, the prepared assets are dropped and the request carries the error.
        auto bundle = Adopt(std::move(file.value()));
        if (bundle) {
          for (auto& p : prepared) bundle.value()->Cache(p.entry, std::move(p.asset));
          request->bundle_ = std::move(bundle.value());
        } else {
          request->error_ = bundle.error();
        }
      } else {
        request->error_ = file.error();
      }
      request->MarkDone();
    });
  });
  return request;
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
  std::vector<std::shared_ptr<AssetBundle>> all;
  for (const auto& [name, weak] : Open().byName) {
    if (auto b = weak.lock(); b && b->isOpen()) all.push_back(std::move(b));
  }
  return all;
}

std::shared_ptr<AssetBundle> AssetBundle::FindLoaded(std::string_view bundleName) {
  auto& open = Open().byName;
  auto it = open.find(bundleName);
  if (it == open.end()) return nullptr;
  auto b = it->second.lock();
  return b && b->isOpen() ? b : nullptr;
}

const BundleIndex& AssetBundle::index() const {
  // A closed bundle answers with an index without entries, so loops over it simply do nothing.
  static const BundleIndex empty;
  return file_ ? file_->index() : empty;
}

// Exact matches win over those that differ in case. With entries Icon, icon and ICON, asking for
// "icon" gives {1}, while "iCON" gives all three, {0, 1, 2}.
std::vector<size_t> AssetBundle::EntriesNamed(std::string_view name) const {
  std::vector<size_t> exact, folded;
  const auto& entries = index().entries;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name == name) {
      exact.push_back(i);
    } else if (exact.empty() && SameIgnoringCase(entries[i].name, name)) {
      folded.push_back(i);
    }
  }
  return exact.empty() ? folded : exact;
}

bool AssetBundle::Contains(std::string_view assetName) const { return isOpen() && !EntriesNamed(assetName).empty(); }

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  for (const auto& e : index().entries) names.push_back(e.name);
  return names;
}

void AssetBundle::Cache(size_t i, std::shared_ptr<Asset> asset) {
  if (!asset) return;
  Resources::Keep(asset);
  // An asset already cached under this index is left in place by emplace.
  loaded_.emplace(i, std::move(asset));
}

std::shared_ptr<Asset> AssetBundle::LoadEntry(size_t i) {
  if (auto it = loaded_.find(i); it != loaded_.end()) return it->second;
  if (!file_) return nullptr;
  const BundleEntry& e = file_->index().entries[i];
  // If A's loader resolves B and B's loader resolves A, the second LoadEntry for A finds its index
  // still in loading_ and returns null instead of recursing without end.
  if (loading_.contains(i)) {
    EngineLog::LogWarning("asset " + e.name + " of bundle " + name() + " refers to itself");
    return nullptr;
  }
  auto kind = AssetKinds::Find(e.kind);
  if (!kind) {
    EngineLog::LogWarning("asset " + e.name + " of bundle " + name() + " has an unknown kind " + e.kind);
    return nullptr;
  }
  auto payload = file_->ReadPayload(e);
  if (!payload) {
    EngineLog::LogWarning("bundle " + name() + ": " + payload.error());
    return nullptr;
  }
  loading_.insert(i);
  // The copy also keeps e valid, as it refers into this file's index and is used below.
  auto file = file_;  // a loader may close the bundle
  auto result = RunLoader(*kind, e, payload.value(), file, this);
  loading_.erase(i);
  if (!result) {
    EngineLog::LogWarning("cannot load asset " + e.name + " of bundle " + name() + ": " + result.error());
    return nullptr;
  }
  // The loader closed the bundle: the caller still gets the asset, but the emptied cache is not
  // refilled.
  if (!file_) return result.value();
  Cache(i, result.value());
  return result.value();
}

std::shared_ptr<Asset> AssetBundle::LoadAsset(std::string_view assetName, ObjectType type) {
  if (!file_ || assetName.empty()) return nullptr;
  // Entries of different kinds may share a name, so the search goes on until the type fits; assets
  // passed over stay cached.
  for (size_t i : EntriesNamed(assetName)) {
    auto asset = LoadEntry(i);
    if (asset && type.Matches(*asset)) return asset;
  }
  return nullptr;
}

std::vector<std::shared_ptr<Asset>> AssetBundle::LoadAllAssets(ObjectType type) {
  std::vector<std::shared_ptr<Asset>> all;
  if (!file_) return all;
  for (size_t i = 0; i < file_->index().entries.size(); ++i) {
    auto asset = LoadEntry(i);
    if (asset && type.Matches(*asset)) all.push_back(std::move(asset));
    // The loop condition reads file_, which a loader may have reset through Unload.
    if (!file_) break;
  }
  return all;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view assetName, ObjectType type) {
  if (!file_ || assetName.empty()) return nullptr;
  // An unknown name gives a finished request without assets, not null.
  return LoadEntriesAsync(EntriesNamed(assetName), type);
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync(ObjectType type) {
  if (!file_) return nullptr;
  std::vector<size_t> all(file_->index().entries.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  return LoadEntriesAsync(std::move(all), type);
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadEntriesAsync(std::vector<size_t> entries, ObjectType type) {
  auto request = std::make_shared<AssetBundleRequest>();
  // What the worker does: read and decode the entries not loaded yet, and
  // run the loaders that may run there. Kinds are looked up now, on the
  // main thread, so a later registration does not race with the worker.
  struct Job {
    size_t entry;
    AssetKind kind;
  };
  std::vector<Job> jobs;
  for (size_t i : entries) {
    if (loaded_.contains(i)) continue;
    auto kind = AssetKinds::Find(file_->index().entries[i].kind);
    if (kind) jobs.push_back({i, std::move(*kind)});
  }
  // Runs on the main thread and holds the bundle alive until the request is done. Assets made by
  // the worker are cached; for the others the loader runs here on the decoded payload.
  auto finish = [self = std::static_pointer_cast<AssetBundle>(shared_from_this()), request, entries, type](
                    std::vector<Prepared> prepared) {
    for (auto& p : prepared) {
      if (!self->file_) break;
      if (!p.error.empty()) {
        EngineLog::LogWarning("cannot load asset of bundle " + self->name() + ": " + p.error);
        continue;
      }
      if (self->loaded_.contains(p.entry)) continue;  // loaded synchronously meanwhile
      if (p.asset) {
        self->Cache(p.entry, std::move(p.asset));
      } else {
        const BundleEntry& e = self->file_->index().entries[p.entry];
        auto kind = AssetKinds::Find(e.kind);
        if (!kind) continue;
        // Marks the entry as LoadEntry does, so a reference back to it is caught here too.
        self->loading_.insert(p.entry);
        auto result = RunLoader(*kind, e, p.payload, self->file_, self.get());
        self->loading_.erase(p.entry);
        if (!result) {
          EngineLog::LogWarning("cannot load asset " + e.name + " of bundle " + self->name() + ": " + result.error());
        } else if (self->file_) {
          self->Cache(p.entry, std::move(result.value()));
        }
      }
    }
    if (self->file_) {
      // Gathered in the order of entries, whatever was loaded when. Assets of another type stay
      // cached but are left out.
      for (size_t i : entries) {
        auto it = self->loaded_.find(i);
        if (it != self->loaded_.end() && type.Matches(*it->second)) request->assets_.push_back(it->second);
      }
    }
    request->MarkDone();
  };
  // With nothing to read, the request is already done when the caller receives it.
  if (jobs.empty()) {
    finish({});
    return request;
  }
  Engine& engine = Engine::Current();
  // Holds its own reference to the file, so an Unload meanwhile cannot free the index that wanted
  // points into.
  engine.workers().Submit([file = file_, jobs = std::move(jobs), finish = std::move(finish), &queue = engine.mainThread()] {
    std::vector<const BundleEntry*> wanted;
    for (const auto& j : jobs) wanted.push_back(&file->index().entries[j.entry]);
    std::vector<Prepared> prepared;
    auto payloads = file->ReadPayloads(wanted);
    for (size_t k = 0; k < jobs.size(); ++k) {
      Prepared p{jobs[k].entry, {}, nullptr, {}};
      if (!payloads[k]) {
        p.error = payloads[k].error();
      } else if (jobs[k].kind.anyThread) {
        // The bundle is passed as null because its cache and loading_ belong to the main thread.
        auto result = RunLoader(jobs[k].kind, *wanted[k], payloads[k].value(), file, nullptr);
        if (result) {
          p.asset = std::move(result.value());
        } else {
          p.error = wanted[k]->name + ": " + result.error();
        }
      } else {
        p.payload = std::move(payloads[k].value());
      }
      prepared.push_back(std::move(p));
    }
    queue.Post([finish, prepared = std::move(prepared)]() mutable { finish(std::move(prepared)); });
  });
  return request;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  if (!file_) return;
  // With false the assets live on for their other holders; the bundle just drops its references.
  if (unloadAllLoadedObjects) {
    for (auto& [i, asset] : loaded_) asset->Destroy();
  }
  loaded_.clear();
  auto& open = Open().byName;
  // Erased only while the entry still refers to this bundle, so another one under the name stays
  // listed.
  if (auto it = open.find(name()); it != open.end() && it->second.lock().get() == this) open.erase(it);
  file_.reset();
}

std::shared_ptr<Asset> AssetBundle::ResolveReference(const AssetReference& ref) {
  std::shared_ptr<AssetBundle> owner;
  AssetBundle* from = this;
  // An empty bundle name, or this bundle's own, means a lookup here; otherwise owner keeps the
  // other bundle alive during the load.
  if (!ref.bundle.empty() && ref.bundle != name()) {
    owner = FindLoaded(ref.bundle);
    from = owner.get();
  }
  if (!from || !from->isOpen()) {
    EngineLog::LogWarning("missing reference from bundle " + name() + ": bundle " + ref.bundle + " is not open");
    return nullptr;
  }
  for (size_t i : from->EntriesNamed(ref.asset)) {
    if (!ref.kind.empty() && from->file_->index().entries[i].kind != ref.kind) continue;
    if (auto asset = from->LoadEntry(i)) return asset;
  }
  EngineLog::LogWarning("missing reference from bundle " + name() + ": no asset " + ref.asset + " in " + from->name());
  return nullptr;
}

}  // namespace tessera::engine
