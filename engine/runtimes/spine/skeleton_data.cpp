/*
 * Looks up skeleton parts by name with linear scans and works out where a region's rectangle lies
 * in bone space; when no name matches, index lookups give -1 and pointer lookups give null.
 */
#include "engine/runtimes/spine/skeleton_data.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessera::engine::spine {
namespace {

template <class T>
int IndexByName(const std::vector<T>& items, std::string_view name) {
  auto it = std::find_if(items.begin(), items.end(), [name](const T& item) { return item.name == name; });
  // With duplicate names the first item in the vector wins.
  return it == items.end() ? -1 : int(it - items.begin());
}

}  // namespace

std::array<Vector2, 4> RegionAttachment::Corners() const {
  const float halfW = width * scaleX / 2, halfH = height * scaleY / 2;
  const float angle = rotation * std::numbers::pi_v<float> / 180;
  const float cos = std::cos(angle), sin = std::sin(angle);
  // Turns the scaled corner about the centre, then shifts it. Width 6, scaleX 2, height 2,
  // rotation 90 and x 4 give halves of 6 and 1, so the first corner (-6, -1) lands at (5, -6).
  auto place = [&](float lx, float ly) { return Vector2{x + lx * cos - ly * sin, y + lx * sin + ly * cos}; };
  return {place(-halfW, -halfH), place(halfW, -halfH), place(halfW, halfH), place(-halfW, halfH)};
}

const RegionAttachment* SlotData::FindRegion(std::string_view name) const {
  int i = IndexByName(regions, name);
  // The pointer goes into the vector, so adding a region later may invalidate it.
  return i < 0 ? nullptr : &regions[size_t(i)];
}

int SkeletonData::FindBone(std::string_view name) const { return IndexByName(bones, name); }
int SkeletonData::FindSlot(std::string_view name) const { return IndexByName(slots, name); }
int SkeletonData::FindEvent(std::string_view name) const { return IndexByName(events, name); }

const Animation* SkeletonData::FindAnimation(std::string_view name) const {
  int i = IndexByName(animations, name);
  return i < 0 ? nullptr : &animations[size_t(i)];
}

const SkinData* SkeletonData::FindSkin(std::string_view name) const {
  int i = IndexByName(skins, name);
  return i < 0 ? nullptr : &skins[size_t(i)];
}

}  // namespace tessera::engine::spine
