#pragma once
// SkeletonData: the shared, read-only description of a Spine skeleton as
// exported to JSON — bones (setup pose, parent before child), slots (bone,
// colour, setup attachment, region attachments), skin names with their
// attachment names, event
// definitions and animations by name. Built by ReadSkeletonJson
// (skeleton_json.h); many Skeletons and AnimationStates share one.
// Angles in degrees, lengths in the skeleton's units.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/math/vector.h"
#include "engine/runtimes/spine/animation.h"

namespace tessera::engine::spine {

struct BoneData {
  std::string name;
  int index = 0;
  int parent = -1;  // index of the parent bone, -1 for the root
  float length = 0;
  float x = 0, y = 0, rotation = 0;
  float scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
};

// A region attachment: one rectangular picture placed in its slot's bone
// space — centre (x, y), rotation, scale, size and a tint multiplied with
// the slot's colour. `path` names the picture in the atlas.
struct RegionAttachment {
  std::string name;
  std::string path;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
  Color color = Color::white();

  // The corners in the bone's space: bottom-left, bottom-right, top-right, top-left.
  std::array<Vector2, 4> Corners() const;
};

struct SlotData {
  std::string name;
  int index = 0;
  int bone = 0;
  Color color = Color::white();
  std::string attachment;  // shown in the setup pose; empty for none
  // The region attachments the skins give this slot; when two skins name
  // the same attachment, the earlier skin's wins.
  std::vector<RegionAttachment> regions;

  const RegionAttachment* FindRegion(std::string_view name) const;
};

struct EventData {
  std::string name;
  int intValue = 0;
  float floatValue = 0;
  std::string stringValue;
};

struct SkinData {
  std::string name;
  std::vector<std::pair<int, std::string>> attachments;  // slot index, attachment name
};

class SkeletonData {
 public:
  std::string hash;
  std::string version;  // the exporting editor's version ("3.8.99", "4.1.24")
  float width = 0, height = 0;
  std::vector<BoneData> bones;
  std::vector<SlotData> slots;
  std::vector<SkinData> skins;
  std::vector<EventData> events;
  std::vector<Animation> animations;  // in the file's order

  // Index of the named item, or -1.
  int FindBone(std::string_view name) const;
  int FindSlot(std::string_view name) const;
  int FindEvent(std::string_view name) const;
  const Animation* FindAnimation(std::string_view name) const;
  const SkinData* FindSkin(std::string_view name) const;
};

}  // namespace tessera::engine::spine
