/*
 * Turns skeleton JSON text into a SkeletonData, or into a failed result with a message.
 * ReadSkeletonJson parses the text and hands the document to a Reader, which fills the data
 * section by section. Later sections resolve names against earlier ones, so bones come before
 * slots, slots before skins, and events before animations. The header is read first because its
 * version decides how curves and rotation keys are understood. Structural errors are thrown as
 * ReadError from any depth and caught in one place, so a half-filled skeleton is never returned.
 */
#include "engine/runtimes/spine/skeleton_json.h"

#include <algorithm>
#include <string>

#include "engine/runtimes/common/json_fields.h"

namespace tessera::engine::spine {
namespace {

using runtimes::JsonValue;
using Result = runtimes::LoadResult<std::shared_ptr<SkeletonData>>;

// Thrown inside the reader only; ReadSkeletonJson turns it into a failed result.
struct ReadError {
  // Holds the text without the "skeleton JSON: " prefix, which is added where the error is caught.
  std::string message;
};

// Nested objects and arrays below an animation that are searched for key times.
constexpr int kMaxTimelineDepth = 8;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // No valid digit is negative, so callers test for a value below 0.
  return -1;
}

// "RRGGBB" or "RRGGBBAA"; anything else reads as white.
Color ParseColor(std::string_view hex) {
  if (hex.size() != 6 && hex.size() != 8) return Color::white();
  // Alpha starts at 1 and keeps that value for six digits. "ff000080" gives 1, 0, 0 and 128 / 255,
  // about 0.5.
  float channels[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < hex.size() / 2; ++i) {
    const int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return Color::white();
    channels[i] = float(hi * 16 + lo) / 255.0f;
  }
  return {channels[0], channels[1], channels[2], channels[3]};
}

// Makes an owned copy, so what is stored in SkeletonData does not depend on the parsed document,
// which is gone once ReadSkeletonJson returns.
std::string Text(std::string_view view) { return std::string(view); }

// The latest "time" of any key below `value` (timelines nest differently by
// kind: arrays of keys inside objects by bone, slot, skin, attachment ...).
float MaxKeyTime(const JsonValue& value, int depth) {
  // Bounds the recursion, since the nesting comes from the file. Anything deeper adds nothing to
  // the duration.
  if (depth > kMaxTimelineDepth) return 0;
  float latest = 0;
  if (value.IsArray()) {
    for (const JsonValue& item : value.GetArray()) {
      // Only objects that are direct array items count as keys; a "time" member elsewhere is
      // ignored. With rotate keys ending at 1 and translatey keys ending at 2, the result is 2.
      // Starting from 0 means negative times cannot lower it.
      if (item.IsObject()) latest = std::max(latest, runtimes::Float(item, "time"));
      latest = std::max(latest, MaxKeyTime(item, depth + 1));
    }
  } else if (value.IsObject()) {
    for (const auto& member : value.GetObject()) latest = std::max(latest, MaxKeyTime(member.value, depth + 1));
  }
  return latest;
}

// Fills one SkeletonData from one parsed document. It is meant for a single Read call: the
// sections append to the vectors in data_, and the duplicate and name checks look at what has been
// appended so far.
class Reader {
 public:
  Reader(const JsonValue& root, SkeletonData& data) : root_(root), data_(data) {}

  void Read() {
    if (!root_.IsObject()) throw ReadError{"the skeleton file is not a JSON object"};
    if (const JsonValue* header = runtimes::ObjectMember(root_, "skeleton")) {
      data_.hash = Text(runtimes::String(*header, "hash"));
      data_.version = Text(runtimes::String(*header, "spine"));
      data_.width = runtimes::Float(*header, "width");
      data_.height = runtimes::Float(*header, "height");
    }
    // Must be set before ReadAnimations, which relies on it for every Bézier curve and rotation
    // key. "4.1.24" selects absolute curves; "3.8.99" or a missing version selects fractions of
    // the key span.
    absoluteCurves_ = !data_.version.empty() && data_.version[0] >= '4' && data_.version[0] <= '9';
    ReadBones();
    ReadSlots();
    ReadSkins();
    ReadEvents();
    ReadAnimations();
  }

 private:
  // Resolves a name against the bones read so far and throws when there is none; `where` only
  // opens the message. While ReadBones is still running, this is what restricts parents to earlier
  // bones.
  int BoneIndex(std::string_view name, std::string_view where) const {
    const int i = data_.FindBone(name);
    if (i < 0) throw ReadError{Text(where) + ": unknown bone \"" + Text(name) + "\""};
    return i;
  }
  int SlotIndex(std::string_view name, std::string_view where) const {
    const int i = data_.FindSlot(name);
    if (i < 0) throw ReadError{Text(where) + ": unknown slot \"" + Text(name) + "\""};
    return i;
  }

  void ReadBones() {
    const JsonValue* bones = runtimes::ArrayMember(root_, "bones");
    if (!bones) return;
    for (const JsonValue& item : bones->GetArray()) {
      if (!item.IsObject()) throw ReadError{"bones: an entry is not an object"};
      BoneData bone;
      bone.name = Text(runtimes::String(item, "name"));
      if (bone.name.empty()) throw ReadError{"bones: a bone has no name"};
      // Names are the only link from slots, parents and timelines to a bone, and FindBone returns
      // the first match, so a second bone of the same name could not be reached.
      if (data_.FindBone(bone.name) >= 0) throw ReadError{"bones: \"" + bone.name + "\" appears twice"};
      bone.index = int(data_.bones.size());
      if (const JsonValue* parent = runtimes::Member(item, "parent"); parent && parent->IsString()) {
        // Parents come first in the export; a later or unknown one is refused.
        bone.parent = BoneIndex(runtimes::AsString(*parent), "bone \"" + bone.name + "\" parent");
      }
      bone.length = runtimes::Float(item, "length");
      bone.x = runtimes::Float(item, "x");
      bone.y = runtimes::Float(item, "y");
      bone.rotation = runtimes::Float(item, "rotation");
      bone.scaleX = runtimes::Float(item, "scaleX", 1);
      bone.scaleY = runtimes::Float(item, "scaleY", 1);
      bone.shearX = runtimes::Float(item, "shearX");
      bone.shearY = runtimes::Float(item, "shearY");
      // Appended last: index was taken from the vector's size, so it equals the bone's final
      // position.
      data_.bones.push_back(std::move(bone));
    }
  }

  void ReadSlots() {
    const JsonValue* slots = runtimes::ArrayMember(root_, "slots");
    if (!slots) return;
    for (const JsonValue& item : slots->GetArray()) {
      if (!item.IsObject()) throw ReadError{"slots: an entry is not an object"};
      SlotData slot;
      slot.name = Text(runtimes::String(item, "name"));
      if (slot.name.empty()) throw ReadError{"slots: a slot has no name"};
      if (data_.FindSlot(slot.name) >= 0) throw ReadError{"slots: \"" + slot.name + "\" appears twice"};
      slot.index = int(data_.slots.size());
      // Unlike a bone's parent, the bone of a slot is required: a missing name is looked up like
      // any other and throws when no bone matches.
      slot.bone = BoneIndex(runtimes::String(item, "bone"), "slot \"" + slot.name + "\"");
      slot.color = ParseColor(runtimes::String(item, "color", "ffffffff"));
      slot.attachment = Text(runtimes::String(item, "attachment"));
      data_.slots.push_back(std::move(slot));
    }
  }

  // One skin's attachments: {slot: {attachment name: {...}}}.
  void ReadSkin(std::string name, const JsonValue& attachments) {
    SkinData skin;
    skin.name = std::move(name);
    if (attachments.IsObject()) {
      for (const auto& slot : attachments.GetObject()) {
        // Resolved before the value is looked at, so an unknown slot is refused even when its
        // attachments are not an object.
        const int slotIndex = SlotIndex(runtimes::Name(slot.name), "skin \"" + skin.name + "\"");
        if (!slot.value.IsObject()) continue;
        for (const auto& attachment : slot.value.GetObject()) {
          // Every attachment name is recorded for the skin, including kinds that ReadRegion leaves
          // out, so this list can be longer than the slots' regions.
          skin.attachments.emplace_back(slotIndex, Text(runtimes::Name(attachment.name)));
          ReadRegion(data_.slots[size_t(slotIndex)], skin.attachments.back().second, attachment.value);
        }
      }
    }
    data_.skins.push_back(std::move(skin));
  }

  // A region attachment ("type" absent or "region") onto its slot; other
  // kinds (meshes, bounding boxes, points, paths, clipping) are not drawn.
  static void ReadRegion(SlotData& slot, const std::string& name, const JsonValue& item) {
    if (!item.IsObject() || runtimes::String(item, "type", "region") != "region") return;
    // Skins are read in file order, so keeping the region already there lets the earlier skin win.
    // If "default" gives "hand" a width of 6 and "red" a width of 99, the slot keeps 6.
    if (slot.FindRegion(name)) return;
    RegionAttachment region;
    region.name = name;
    // The picture is named by "path", else by "name", else by the attachment's key in the skin. A
    // "hand" entry with neither member gets the path "hand".
    region.path = Text(runtimes::String(item, "path", runtimes::String(item, "name", name)));
    region.x = runtimes::Float(item, "x");
    region.y = runtimes::Float(item, "y");
    region.rotation = runtimes::Float(item, "rotation");
    region.scaleX = runtimes::Float(item, "scaleX", 1);
    region.scaleY = runtimes::Float(item, "scaleY", 1);
    region.width = runtimes::Float(item, "width");
    region.height = runtimes::Float(item, "height");
    region.color = ParseColor(runtimes::String(item, "color", "ffffffff"));
    slot.regions.push_back(std::move(region));
  }

  void ReadSkins() {
    const JsonValue* skins = runtimes::Member(root_, "skins");
    if (!skins) return;
    if (skins->IsArray()) {  // editor 3.8 and later
      for (const JsonValue& item : skins->GetArray()) {
        if (!item.IsObject()) throw ReadError{"skins: an entry is not an object"};
        // Stands in for missing attachments. It is not an object, so ReadSkin skips the loop but
        // still adds the skin, with an empty list.
        static const JsonValue kNone;
        const JsonValue* attachments = runtimes::Member(item, "attachments");
        ReadSkin(Text(runtimes::String(item, "name")), attachments ? *attachments : kNone);
      }
    } else if (skins->IsObject()) {  // older: {skin name: attachments}
      for (const auto& skin : skins->GetObject()) ReadSkin(Text(runtimes::Name(skin.name)), skin.value);
    }
  }

  void ReadEvents() {
    const JsonValue* events = runtimes::ObjectMember(root_, "events");
    if (!events) return;
    for (const auto& member : events->GetObject()) {
      EventData event;
      event.name = Text(runtimes::Name(member.name));
      // These values are the defaults that ReadEventKeys uses for keys that leave a member out,
      // which is why events must be read before animations.
      event.intValue = runtimes::Int(member.value, "int");
      event.floatValue = runtimes::Float(member.value, "float");
      event.stringValue = Text(runtimes::String(member.value, "string"));
      data_.events.push_back(std::move(event));
    }
  }

  // The curve from `key` towards `next` for `channels` channels.
  void ReadCurve(const JsonValue& key, const JsonValue* next, int channels, TimelineKey& out) {
    const JsonValue* curve = runtimes::Member(key, "curve");
    if (!curve) return;
    if (runtimes::AsString(*curve) == "stepped") {
      out.curve = CurveKind::Stepped;
      return;
    }
    float numbers[8] = {};
    int count = 0;
    if (curve->IsArray()) {
      for (const JsonValue& n : curve->GetArray()) {
        // Two channels of four numbers fill the buffer; further entries in the file are dropped
        // rather than written past its end.
        if (count == 8) break;
        numbers[count++] = runtimes::AsFloat(n, 0);
      }
    } else if (curve->IsNumber()) {  // 3.8: "curve": c1, "c2": .., "c3": .., "c4": ..
      numbers[0] = runtimes::AsFloat(*curve, 0);
      numbers[1] = runtimes::Float(key, "c2");
      numbers[2] = runtimes::Float(key, "c3", 1);
      numbers[3] = runtimes::Float(key, "c4", 1);
      count = 4;
    } else {
      return;
    }
    if (count < 4 || !next) return;  // a curve towards nothing is never used
    const float t0 = out.time;
    // Keeps the span from going negative when the next key is earlier. Such a file is refused
    // anyway once ReadBoneTimeline reaches that key.
    const float t1 = std::max(t0, runtimes::Float(*next, "time"));
    for (int c = 0; c < channels; ++c) {
      // Two-channel curves carry four numbers per channel; one set serves both in 3.x.
      const float* n = numbers + (count >= 4 * (c + 1) ? 4 * c : 0);
      if (absoluteCurves_) {
        out.control[c][0] = {n[0], n[1]};
        out.control[c][1] = {n[2], n[3]};
      } else {
        const float v0 = out.value[c];
        const float v1 = nextValue_[c];
        // Fractions become time and value. For a span from 0 to 2 and values from 10 to 20, the
        // numbers 0.25, 0, 0.75, 1 give (0.5, 10) and (1.5, 20), so both formats end up stored in
        // the same form.
        out.control[c][0] = {t0 + n[0] * (t1 - t0), v0 + n[1] * (v1 - v0)};
        out.control[c][1] = {t0 + n[2] * (t1 - t0), v0 + n[3] * (v1 - v0)};
      }
    }
    out.curve = CurveKind::Bezier;
  }

  // Keys of one bone timeline. `names` are the members holding the channels
  // (x and y, or one value), `fallback` the value of a missing channel.
  BoneTimeline ReadBoneTimeline(int bone, BoneProperty property, const JsonValue& keys, const char* const names[2],
                                int channels, float fallback) {
    BoneTimeline timeline;
    timeline.bone = bone;
    timeline.property = property;
    const auto& array = keys.GetArray();
    for (rapidjson::SizeType i = 0; i < array.Size(); ++i) {
      const JsonValue& key = array[i];
      if (!key.IsObject()) throw ReadError{"animation: a bone key is not an object"};
      TimelineKey out;
      out.time = std::max(0.0f, runtimes::Float(key, "time"));
      for (int c = 0; c < channels; ++c) out.value[c] = runtimes::Float(key, names[c], fallback);
      // Null for the last key, and also when the following entry is not an object; the next round
      // of the loop then throws for that entry.
      const JsonValue* next = i + 1 < array.Size() && array[i + 1].IsObject() ? &array[i + 1] : nullptr;
      // Has to run before ReadCurve, which takes the end values from nextValue_. The 0 for a
      // missing next key is not used, as ReadCurve returns before reading it.
      for (int c = 0; c < channels; ++c) nextValue_[c] = next ? runtimes::Float(*next, names[c], fallback) : 0;
      ReadCurve(key, next, channels, out);
      // Equal times are allowed; only a step backwards is refused. The comparison uses times
      // already clamped to 0, so -2 followed by -1 passes as 0 and 0.
      if (!timeline.keys.empty() && out.time < timeline.keys.back().time) {
        throw ReadError{"animation: bone keys are not in time order"};
      }
      timeline.keys.push_back(out);
    }
    return timeline;
  }

  void ReadBoneTimelines(Animation& animation, const JsonValue& bones) {
    static const char* const kXY[2] = {"x", "y"};
    static const char* const kValue[2] = {"value", "value"};
    static const char* const kAngle[2] = {"angle", "angle"};
    for (const auto& bone : bones.GetObject()) {
      // Checked before the value's type, so an unknown bone is refused even if it has no
      // timelines.
      const int index = BoneIndex(runtimes::Name(bone.name), "animation \"" + animation.name + "\"");
      if (!bone.value.IsObject()) continue;
      for (const auto& timeline : bone.value.GetObject()) {
        if (!timeline.value.IsArray()) continue;
        const std::string_view kind = runtimes::Name(timeline.name);
        // Maps a timeline name to its property, the axes it drives and the value of a missing
        // channel. Scale falls back to 1 and the others to 0, so an omitted member means no change
        // from the setup pose.
        struct Kind {
          std::string_view name;
          BoneProperty property;
          bool x, y;
          float fallback;
        };
        static constexpr Kind kKinds[] = {
            {"rotate", BoneProperty::Rotate, true, false, 0}, {"translate", BoneProperty::Translate, true, true, 0},
            {"translatex", BoneProperty::Translate, true, false, 0}, {"translatey", BoneProperty::Translate, false, true, 0},
            {"scale", BoneProperty::Scale, true, true, 1}, {"scalex", BoneProperty::Scale, true, false, 1},
            {"scaley", BoneProperty::Scale, false, true, 1}, {"shear", BoneProperty::Shear, true, true, 0},
            {"shearx", BoneProperty::Shear, true, false, 0}, {"sheary", BoneProperty::Shear, false, true, 0},
        };
        const auto* k = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const Kind& c) { return c.name == kind; });
        // Timeline kinds outside the table are skipped, not refused; their keys still count in
        // MaxKeyTime.
        if (k == std::end(kKinds)) continue;
        BoneTimeline read;
        if (k->x && k->y) {
          read = ReadBoneTimeline(index, k->property, timeline.value, kXY, 2, k->fallback);
        } else {
          // One channel, in "value" (4.x) or "angle" (older rotations); stored as x or y.
          const bool angle = k->property == BoneProperty::Rotate && !absoluteCurves_;
          read = ReadBoneTimeline(index, k->property, timeline.value, angle ? kAngle : kValue, 1, k->fallback);
          // A single channel is read into position 0, but the y axis lives in position 1. For
          // "translatey" with value 3, value[1] becomes 3, and the control points must move along
          // with it or the curve would be lost.
          if (k->y) {
            for (TimelineKey& key : read.keys) {
              key.value[1] = key.value[0];
              key.control[1][0] = key.control[0][0];
              key.control[1][1] = key.control[0][1];
            }
          }
        }
        // Tells a one-axis timeline from a full one, so that "translatey" can leave x alone.
        read.channelX = k->x;
        read.channelY = k->y;
        animation.boneTimelines.push_back(std::move(read));
      }
    }
  }

  void ReadSlotTimelines(Animation& animation, const JsonValue& slots) {
    for (const auto& slot : slots.GetObject()) {
      const int index = SlotIndex(runtimes::Name(slot.name), "animation \"" + animation.name + "\"");
      const JsonValue* keys = runtimes::ArrayMember(slot.value, "attachment");
      if (!keys) continue;
      AttachmentTimeline timeline;
      timeline.slot = index;
      for (const JsonValue& key : keys->GetArray()) {
        if (!key.IsObject()) throw ReadError{"animation: an attachment key is not an object"};
        // A key without a name stores an empty string, the same form SlotData uses for no
        // attachment.
        AttachmentKey out{std::max(0.0f, runtimes::Float(key, "time")), Text(runtimes::String(key, "name"))};
        if (!timeline.keys.empty() && out.time < timeline.keys.back().time) {
          throw ReadError{"animation: attachment keys are not in time order"};
        }
        timeline.keys.push_back(std::move(out));
      }
      animation.attachmentTimelines.push_back(std::move(timeline));
    }
  }

  void ReadEventKeys(Animation& animation, const JsonValue& keys) {
    for (const JsonValue& key : keys.GetArray()) {
      if (!key.IsObject()) throw ReadError{"animation: an event key is not an object"};
      const std::string_view name = runtimes::String(key, "name");
      const int index = data_.FindEvent(name);
      if (index < 0) throw ReadError{"animation \"" + animation.name + "\": unknown event \"" + Text(name) + "\""};
      const EventData& definition = data_.events[size_t(index)];
      Event event;
      event.data = index;
      event.time = std::max(0.0f, runtimes::Float(key, "time"));
      // A key overrides its definition member by member. If the definition says "left" and a key
      // gives only "string": "right", the text changes and the numbers stay the definition's.
      event.intValue = runtimes::Int(key, "int", definition.intValue);
      event.floatValue = runtimes::Float(key, "float", definition.floatValue);
      event.stringValue = Text(runtimes::String(key, "string", definition.stringValue));
      animation.events.push_back(std::move(event));
    }
    // Event keys out of order are sorted instead of refused, unlike bone and attachment keys. The
    // stable sort keeps events of equal time in file order.
    std::stable_sort(animation.events.begin(), animation.events.end(),
                     [](const Event& a, const Event& b) { return a.time < b.time; });
  }

  void ReadAnimations() {
    const JsonValue* animations = runtimes::ObjectMember(root_, "animations");
    if (!animations) return;
    for (const auto& member : animations->GetObject()) {
      Animation animation;
      animation.name = Text(runtimes::Name(member.name));
      const JsonValue& body = member.value;
      if (!body.IsObject()) throw ReadError{"animation \"" + animation.name + "\" is not an object"};
      if (const JsonValue* bones = runtimes::ObjectMember(body, "bones")) ReadBoneTimelines(animation, *bones);
      if (const JsonValue* slots = runtimes::ObjectMember(body, "slots")) ReadSlotTimelines(animation, *slots);
      if (const JsonValue* events = runtimes::ArrayMember(body, "events")) ReadEventKeys(animation, *events);
      // Searches the whole body, not just the timelines kept above, so a colour timeline ending at
      // 1.5 makes the animation last 1.5 even if its bone keys end sooner.
      animation.duration = MaxKeyTime(body, 0);
      data_.animations.push_back(std::move(animation));
    }
  }

  // Neither reference is owned: the document and the data must both outlive the Reader.
  const JsonValue& root_;
  SkeletonData& data_;
  bool absoluteCurves_ = false;
  // Scratch space from ReadBoneTimeline to ReadCurve: the next key's channel values, overwritten
  // for each key.
  float nextValue_[2] = {0, 0};
};

}  // namespace

Result ReadSkeletonJson(std::string_view json) {
  rapidjson::Document doc;
  if (auto error = runtimes::ParseJson(json, doc)) return Result::Fail("skeleton JSON: " + *error);
  auto data = std::make_shared<SkeletonData>();
  try {
    // The Reader is a temporary that ends with this statement, while doc and data live on in the
    // function.
    Reader(doc, *data).Read();
  } catch (const ReadError& e) {
    // Returning here drops the only shared_ptr, which frees whatever had been read before the
    // error.
    return Result::Fail("skeleton JSON: " + e.message);
  }
  return std::shared_ptr<SkeletonData>(std::move(data));
}

}  // namespace tessera::engine::spine
