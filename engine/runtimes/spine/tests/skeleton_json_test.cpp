#include "engine/runtimes/spine/skeleton_json.h"

#include <gtest/gtest.h>

#include "engine/runtimes/spine/skeleton.h"
#include "engine/runtimes/spine/tests/spine_fixture.h"

namespace tessera::engine::spine {
namespace {

TEST(SkeletonJsonTest, ReadsBonesSlotsSkinsEventsAndAnimationsInFileOrder) {
  auto data = testing::LoadHero();
  EXPECT_EQ(data->version, "3.8.99");
  EXPECT_FLOAT_EQ(data->height, 200);
  ASSERT_EQ(data->bones.size(), 5u);
  EXPECT_EQ(data->bones[data->FindBone("head")].parent, data->FindBone("torso"));
  EXPECT_EQ(data->bones[0].parent, -1);
  EXPECT_FLOAT_EQ(data->bones[data->FindBone("arm")].scaleX, 0.9f);
  ASSERT_EQ(data->slots.size(), 3u);
  const SlotData& arm = data->slots[data->FindSlot("arm")];
  EXPECT_EQ(arm.bone, data->FindBone("arm"));
  EXPECT_NEAR(arm.color.g, 224 / 255.0f, 1e-6);
  EXPECT_EQ(arm.attachment, "arm");
  ASSERT_EQ(data->skins.size(), 1u);
  EXPECT_EQ(data->skins[0].attachments.size(), 4u);
  ASSERT_EQ(data->events.size(), 1u);

  std::vector<std::string> names;
  for (const Animation& a : data->animations) names.push_back(a.name);
  EXPECT_EQ(names, (std::vector<std::string>{"idle", "walk", "wave"}));
  EXPECT_FLOAT_EQ(data->FindAnimation("idle")->duration, 1.0f);
  EXPECT_FLOAT_EQ(data->FindAnimation("walk")->duration, 0.5f);
  // The colour timeline is not applied here but still sets the duration.
  EXPECT_FLOAT_EQ(data->FindAnimation("wave")->duration, 1.5f);
  const auto& steps = data->FindAnimation("walk")->events;
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].stringValue, "left");  // the definition's value
  EXPECT_EQ(steps[1].stringValue, "right");
  EXPECT_EQ(steps[1].intValue, 1);
}

TEST(SkeletonJsonTest, AnimationsPoseTheSkeletonAlongTheirCurves) {
  auto data = testing::LoadHero();
  Skeleton skeleton(data);
  Bone& torso = *skeleton.FindBone("torso");
  Bone& hip = *skeleton.FindBone("hip");
  const Animation& idle = *data->FindAnimation("idle");
  // Ease in and out, symmetric: the middle of the span is the middle value,
  // the first quarter lags behind a straight line.
  idle.Apply(skeleton, 0.25f);
  EXPECT_NEAR(torso.rotation, 90 + 2, 1e-3);
  idle.Apply(skeleton, 0.125f);
  EXPECT_LT(torso.rotation, 90 + 1);
  EXPECT_GT(torso.rotation, 90);
  idle.Apply(skeleton, 0.8f);
  EXPECT_EQ(skeleton.FindSlot("head")->attachment, "head-blink");

  const Animation& walk = *data->FindAnimation("walk");
  walk.Apply(skeleton, 0.125f);  // linear, relative to the setup pose
  EXPECT_FLOAT_EQ(hip.x, 5);
  EXPECT_FLOAT_EQ(hip.y, 80 + 1);
  walk.Apply(skeleton, 0.4f);  // stepped: held
  EXPECT_FLOAT_EQ(hip.x, 5 + 4);

  skeleton.SetToSetupPose();
  EXPECT_FLOAT_EQ(torso.rotation, 90);
  EXPECT_EQ(skeleton.FindSlot("head")->attachment, "head");
}

TEST(SkeletonJsonTest, ReadsTheFourPointFormat) {
  // Keys without a time start at 0, one-axis timelines, "value" members and
  // absolute Bézier control points.
  auto read = ReadSkeletonJson(R"({
    "skeleton": {"spine": "4.1.24"},
    "bones": [{"name": "root"}, {"name": "tail", "parent": "root", "x": 10}],
    "animations": {"swish": {"bones": {"tail": {
      "rotate": [{"value": 0, "curve": [0.5, 0, 0.5, 10]}, {"time": 1, "value": 10}],
      "translatey": [{"value": 1}, {"time": 2, "value": 3}]
    }}}}
  })");
  ASSERT_TRUE(read.ok()) << read.error();
  auto data = read.value();
  Skeleton skeleton(data);
  const Animation& swish = data->animations.at(0);
  EXPECT_FLOAT_EQ(swish.duration, 2);
  swish.Apply(skeleton, 0.5f);
  Bone& tail = *skeleton.FindBone("tail");
  EXPECT_NEAR(tail.rotation, 5, 1e-3);
  EXPECT_FLOAT_EQ(tail.x, 10);  // the y timeline leaves x alone
  EXPECT_FLOAT_EQ(tail.y, 1.5f);
}

TEST(SkeletonJsonTest, RefusesBrokenFilesWithAMessage) {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {"{\"bones\": [", "not valid JSON"},
      {"[1, 2]", "not a JSON object"},
      {R"({"bones": [{"name": "a", "parent": "b"}]})", "unknown bone \"b\""},
      {R"({"bones": [{"name": "a"}, {"name": "a"}]})", "appears twice"},
      {R"({"bones": [{"x": 1}]})", "has no name"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "z"}]})", "unknown bone \"z\""},
      {R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"q": {}}}}})", "unknown bone \"q\""},
      {R"({"animations": {"x": {"slots": {"q": {}}}}})", "unknown slot \"q\""},
      {R"({"animations": {"x": {"events": [{"name": "boom"}]}}})", "unknown event \"boom\""},
      {R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"a": {"rotate": [{"time": 2}, {"time": 1}]}}}}})",
       "not in time order"},
      {R"({"animations": {"x": 5}})", "is not an object"},
  };
  for (const Case& c : cases) {
    auto read = ReadSkeletonJson(c.json);
    ASSERT_FALSE(read.ok()) << c.json;
    EXPECT_NE(read.error().find(c.message), std::string::npos) << c.json << " -> " << read.error();
    EXPECT_EQ(read.error().rfind("skeleton JSON: ", 0), 0u);
  }
  // Wrong types and absurd numbers read as defaults or bounded values.
  auto odd = ReadSkeletonJson(R"({"bones": [{"name": "a", "x": "far", "y": 1e300, "scaleX": null}]})");
  ASSERT_TRUE(odd.ok()) << odd.error();
  EXPECT_FLOAT_EQ(odd.value()->bones[0].x, 0);
  EXPECT_LE(odd.value()->bones[0].y, 1e9f);
  EXPECT_FLOAT_EQ(odd.value()->bones[0].scaleX, 1);
}

TEST(SkeletonJsonTest, FlipsMirrorTheWorldTransform) {
  auto data = testing::LoadHero();
  Skeleton skeleton(data);
  skeleton.UpdateWorldTransform();
  const Bone& head = *skeleton.FindBone("head");
  const float x = head.worldX, y = head.worldY;
  EXPECT_NEAR(x, 5, 1e-3);
  EXPECT_NEAR(y, 80 + 60, 1e-3);  // hip up 80, then the torso's 60 along +y
  skeleton.flipX = true;
  skeleton.UpdateWorldTransform();
  EXPECT_NEAR(head.worldX, -x, 1e-3);
  EXPECT_NEAR(head.worldY, y, 1e-3);
  skeleton.flipY = true;
  skeleton.UpdateWorldTransform();
  EXPECT_NEAR(head.worldY, -y, 1e-3);
}

// Region attachments keep their placement, size and tint on their slot;
// other kinds are left out, and the first skin naming one wins.
TEST(SkeletonJsonTest, RegionAttachmentsSitOnTheirSlotsAtTheBonesWorldTransform) {
  auto read = ReadSkeletonJson(R"({
    "bones": [{"name": "root", "x": 10}, {"name": "arm", "parent": "root", "rotation": 90}],
    "slots": [{"name": "arm", "bone": "arm", "color": "ff000080", "attachment": "hand"},
              {"name": "hitbox", "bone": "root", "attachment": "box"}],
    "skins": [
      {"name": "default", "attachments": {
        "arm": {"hand": {"x": 4, "rotation": 90, "scaleX": 2, "width": 6, "height": 2, "color": "00ff00ff"},
                "fist": {"type": "mesh", "width": 3, "height": 3}},
        "hitbox": {"box": {"type": "boundingbox", "vertexCount": 0}}}},
      {"name": "red", "attachments": {"arm": {"hand": {"width": 99, "height": 99}}}}],
    "animations": {"punch": {"slots": {"arm": {"attachment": [{"time": 0, "name": "fist"}]}}}}})");
  ASSERT_TRUE(read.ok()) << read.error();
  Skeleton skeleton(read.value());
  const Slot& arm = *skeleton.FindSlot("arm");
  const RegionAttachment* hand = arm.region();
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(hand->path, "hand");
  EXPECT_FLOAT_EQ(hand->width, 6);  // the default skin's, not the red one's
  EXPECT_NEAR(hand->color.g, 1, 1e-6);
  EXPECT_EQ(skeleton.FindSlot("hitbox")->region(), nullptr);
  EXPECT_EQ(arm.data->regions.size(), 1u);

  // Turned a quarter and stretched twice along its width: 2 wide, 12 high in
  // the bone, centred 4 along it; the bone turns another quarter at x 10.
  const auto corners = hand->Corners();
  EXPECT_NEAR(corners[0].x, 4 + 1, 1e-4);
  EXPECT_NEAR(corners[0].y, -6, 1e-4);
  const Bone& bone = skeleton.bones()[size_t(arm.data->bone)];
  const Vector2 world = bone.LocalToWorld(corners[2]);  // (3, 6) in the bone
  EXPECT_NEAR(world.x, 10 - 6, 1e-4);
  EXPECT_NEAR(world.y, 3, 1e-4);

  read.value()->FindAnimation("punch")->Apply(skeleton, 0);
  EXPECT_EQ(arm.attachment, "fist");
  EXPECT_EQ(arm.region(), nullptr);  // a mesh: not a region
}

}  // namespace
}  // namespace tessera::engine::spine
