#include "engine/bundle/asset_kinds.h"

#include <map>
#include <mutex>

#include "engine/core/per_engine.h"
#include "engine/engine.h"

namespace tessera::engine {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, AssetKind, std::less<>> kinds;
  bool seeded = false;
};

Registry& Kinds() { return PerEngine<Registry>(); }

// Seeds the built-ins on first use after start or reset.
std::unique_lock<std::mutex> Locked() {
  auto& r = Kinds();
  std::unique_lock lock(r.mutex);
  if (!r.seeded) {
    r.seeded = true;
    // Register takes this same non-recursive mutex, so holding it across the seeding would
    // deadlock.
    lock.unlock();
    RegisterBuiltInAssetKinds();
    lock.lock();
  }
  return lock;
}

}  // namespace

void AssetKinds::Register(AssetKind kind) {
  auto& r = Kinds();
  {
    std::lock_guard lock(r.mutex);
    if (!r.seeded) {
      // Built-ins first, so a registration made before any lookup is not
      // overwritten by them later.
      r.seeded = true;
    } else {
      r.kinds[kind.tag] = std::move(kind);
      return;
    }
  }
  RegisterBuiltInAssetKinds();
  std::lock_guard lock(r.mutex);
  r.kinds[kind.tag] = std::move(kind);
}

std::optional<AssetKind> AssetKinds::Find(std::string_view tag) {
  auto lock = Locked();
  auto& kinds = Kinds().kinds;
  auto it = kinds.find(tag);
  if (it == kinds.end()) return std::nullopt;
  // A copy, so the loader can be called after the lock is gone.
  return it->second;
}

std::vector<std::string> AssetKinds::Tags() {
  auto lock = Locked();
  std::vector<std::string> tags;
  for (const auto& [tag, kind] : Kinds().kinds) tags.push_back(tag);
  return tags;
}

}  // namespace tessera::engine
