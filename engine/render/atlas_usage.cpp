/*
 * Keeps a set of texture names seen in draw calls and combines it with an installed "is it drawn
 * now" test to decide when an atlas may be released. Both callbacks and the set live in one
 * per-engine state, and a positive answer also forgets the name, so asking twice can give
 * different results.
 */
#include "engine/render/atlas_usage.h"

#include <set>

#include "engine/core/per_engine.h"

namespace tessera::engine {
namespace {

struct UsageState {
  std::set<std::string, std::less<>> usedTextureNameSet;
  std::function<bool(std::string_view)> active;
  std::function<void()> rebuild;
};
UsageState& State() { return PerEngine<UsageState>(); }

void Forget(std::string_view name) {
  auto& set = State().usedTextureNameSet;
  // Erasing through the iterator lets a string_view serve as the key without building a
  // std::string.
  if (auto it = set.find(name); it != set.end()) set.erase(it);
}

}  // namespace

void AtlasUsage::NoteDrawCall(std::string_view textureName) {
  if (!textureName.empty()) State().usedTextureNameSet.emplace(textureName);
}

void AtlasUsage::SetActiveTest(std::function<bool(std::string_view)> test) { State().active = std::move(test); }
void AtlasUsage::SetPanelRebuild(std::function<void()> rebuild) { State().rebuild = std::move(rebuild); }

bool AtlasUsage::IsActive(std::string_view atlasName) {
  const auto& test = State().active;
  return test && test(atlasName);
}

bool AtlasUsage::WasNoted(std::string_view atlasName) { return State().usedTextureNameSet.contains(atlasName); }

bool AtlasUsage::IsAtlasCanUnload(std::string_view atlasName, bool firstCheck) {
  const bool active = IsActive(atlasName);
  if (firstCheck && !active) {
    Forget(atlasName);
    return true;
  }
  if (!WasNoted(atlasName)) return false;
  if (active) return false;
  // With an idle, noted atlas the first call returns true and forgets it; a second call with
  // firstCheck false returns false until NoteDrawCall adds the name again.
  Forget(atlasName);
  return true;
}

void AtlasUsage::RebuildAllPanels() {
  // Runs a copy, so a rebuild that calls SetPanelRebuild does not destroy the function being
  // executed.
  if (auto rebuild = State().rebuild) rebuild();
}

}  // namespace tessera::engine
