/*
 * Builds scene templates from JSON in in-memory bundles, instantiates them and checks the
 * resulting objects, and feeds malformed JSON straight to the parser. The two component types
 * defined here cover both ways of receiving values: one through its own virtual method, the other
 * through a setter function registered for its type. Either answers false for a property it does
 * not know. The fixture registers both types with the engine first, since templates name their
 * components by text.
 */
#include <gtest/gtest.h>

#include "engine/bundle/asset_bundle.h"
#include "engine/bundle/scene_template.h"
#include "engine/bundle/template_setters.h"
#include "engine/bundle/tests/bundle_fixture.h"
#include "engine/log/engine_log.h"
#include "engine/render/camera.h"
#include "engine/render/layer.h"
#include "engine/render/renderer.h"
#include "testing/log_capture.h"

namespace tessera::engine {
namespace {

using namespace testing;

// A component that takes its values from templates and records what it saw
// when it woke up.
class Holder : public Component, public TemplateConfigurable {
 public:
  // Returning false reports the property as unknown. The comma expressions assign first and then
  // return true.
  bool SetTemplateProperty(std::string_view name, const TemplateValue& v) override {
    if (name == "speed") return speed = v.AsFloat(), true;
    if (name == "target") return target = v.AsSceneObject(), true;
    // Becomes null when the referenced component is not a camera.
    if (name == "camera") return camera = dynamic_cast<Camera*>(v.AsComponent()), true;
    if (name == "ids") {
      // Appends, so setting ids a second time would lengthen the list.
      for (size_t i = 0; i < v.size(); ++i) ids.push_back(v[i].AsInt());
      return true;
    }
    return false;
  }
  void Awake() override { speedAtAwake = speed; }
  // speedAtAwake tells three cases apart: -1 means Awake has not run, 0 that it ran before speed
  // was set, and 4.5 in the test below that the value came first.
  float speed = 0, speedAtAwake = -1;
  SceneObject* target = nullptr;
  Camera* camera = nullptr;
  std::vector<int> ids;
};

// A component that cannot change, configured through a registered setter.
class Plain : public Component {
 public:
  int level = 0;
};

class SceneTemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.components().Register<Holder>("Holder");
    engine.components().Register<Plain>("Plain");
  }
  std::vector<std::string> warnings() const { return log.Of(LogKind::Warning); }

  // The material lies in the same bundle as the template, which can then refer to it by asset name
  // and kind alone. The bundle name is fixed, and only one bundle of a name can be open.
  std::shared_ptr<AssetBundle> Bundle(const std::string& templateJson) {
    BundleWriter w("ui/view");
    w.AddAsset("Mat", "Mat.mat", "material", Bytes(R"({"shader": "Unlit/Color"})"));
    w.AddAsset("View", "View.prefab", "template", Bytes(templateJson));
    auto b = AssetBundle::LoadFromMemory(w.Build());
    EXPECT_TRUE(b) << b.error();
    return b.value();
  }

  Engine engine;
  tessera::testing::LogCapture log;
};

TEST_F(SceneTemplateTest, InstantiatesTreeWithComponentsAndValues) {
  TemplateSetters::Register<Plain>([](Plain& p, std::string_view name, const TemplateValue& v) {
    if (name != "level") return false;
    p.level = v.AsInt();
    return true;
  });
  // The root's components refer to Body/Hand and Eye, which are listed later under children, so
  // the references can be resolved only once those nodes exist.
  auto bundle = Bundle(R"({
    "name": "View", "layer": 5,
    "transform": {"position": [1, 2, 3], "scale": [2, 2, 2]},
    "components": [
      {"type": "Holder", "properties": {"speed": 4.5, "target": {"$object": "Body/Hand"},
                                        "camera": {"$component": {"object": "Eye", "type": "Camera"}}, "ids": [3, 1, 2]}},
      {"type": "Plain", "enabled": false, "properties": {"level": 7}}
    ],
    "children": [
      {"name": "Eye", "components": [{"type": "Camera", "properties": {"orthographic": true, "orthographicSize": 3.5,
                                                                        "cullingMask": 32, "depth": 2}}]},
      {"name": "Body", "active": false, "transform": {"rotation": [0, 90, 0]},
       "children": [{"name": "Hand"}]},
      {"name": "Quad", "components": [
        {"type": "MeshFilter", "properties": {"mesh": {"vertices": [[0,0,0],[1,0,0],[1,1,0],[0,1,0]],
                                                        "uv": [[0,0],[1,0],[1,1],[0,1]], "triangles": [0,1,2,0,2,3]}}},
        {"type": "MeshRenderer", "properties": {"sharedMaterials": [{"$ref": {"asset": "Mat", "kind": "material"}}],
                                                "lightmapIndex": 2, "lightmapScaleOffset": [0.5, 0.5, 0.25, 0]}}]}
    ]})");
  auto tpl = bundle->LoadAsset<SceneTemplate>("View");
  ASSERT_TRUE(tpl);
  EXPECT_EQ("View", tpl->rootName());
  // View, Eye, Body, Hand and Quad: nested children count too.
  EXPECT_EQ(5, tpl->nodeCount());

  SceneObject* parent = SceneObject::Create("UIRoot");
  SceneObject* view = tpl->Instantiate(parent);
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(parent, view->parent());
  EXPECT_TRUE(view->activeInHierarchy());
  EXPECT_EQ(5, GetLayer(*view));
  EXPECT_EQ((Vector3{1, 2, 3}), view->transform().localPosition());

  auto* holder = view->GetComponent<Holder>();
  ASSERT_NE(nullptr, holder);
  EXPECT_FLOAT_EQ(4.5f, holder->speedAtAwake) << "values are set before Awake";
  // The path starts below the root, and Hand is found although Body is inactive.
  EXPECT_EQ(view->FindChild("Body/Hand"), holder->target);
  EXPECT_EQ(view->FindChild("Eye")->GetComponent<Camera>(), holder->camera);
  EXPECT_EQ((std::vector<int>{3, 1, 2}), holder->ids);
  auto* plain = view->GetComponent<Plain>();
  EXPECT_EQ(7, plain->level);
  EXPECT_FALSE(plain->enabled());

  auto* cam = holder->camera;
  ASSERT_NE(nullptr, cam);
  EXPECT_TRUE(cam->orthographic());
  EXPECT_FLOAT_EQ(3.5f, cam->orthographicSize());
  EXPECT_EQ(32, cam->cullingMask());
  EXPECT_FALSE(view->FindChild("Body")->activeSelf());
  EXPECT_NEAR(90.0f, view->FindChild("Body")->transform().localEulerAngles().y, 1e-3f);

  SceneObject* quad = view->FindChild("Quad");
  auto* renderer = quad->GetComponent<MeshRenderer>();
  ASSERT_EQ(1u, renderer->sharedMaterials().size());
  EXPECT_EQ(bundle->LoadAsset<Material>("Mat"), renderer->sharedMaterial());
  EXPECT_EQ(2, renderer->lightmapIndex());
  EXPECT_EQ(6u, quad->GetComponent<MeshFilter>()->sharedMesh()->triangles().size());
  // The streamed front() is evaluated only when the expectation fails, so it is not called on an
  // empty list.
  EXPECT_TRUE(warnings().empty()) << warnings().front();

  // A second instance is independent; the template outlives its bundle.
  bundle->Unload(false);
  // Instantiating needs only the template, and the material it refers to survives because the
  // bundle was closed without destroying its assets.
  SceneObject* second = tpl->Instantiate();
  EXPECT_EQ(nullptr, second->parent());
  EXPECT_NE(view->FindChild("Quad"), second->FindChild("Quad"));
  EXPECT_TRUE(second->FindChild("Quad")->GetComponent<MeshRenderer>()->sharedMaterial());
}

TEST_F(SceneTemplateTest, UnknownTypesAndPropertiesAreSkippedWithAWarning) {
  auto bundle = Bundle(R"({"name": "V", "active": false, "components": [
      {"type": "NoSuchThing"}, {"type": "Holder", "properties": {"colour": 1, "speed": 2}}]})");
  SceneObject* view = bundle->LoadAsset<SceneTemplate>("View")->Instantiate();
  EXPECT_FALSE(view->activeSelf());
  // An unknown property must not stop the ones after it: colour is skipped and speed still becomes
  // 2.
  EXPECT_FLOAT_EQ(2, view->GetComponent<Holder>()->speed);
  const auto found = warnings();
  // One warning for each skipped item, in the order of the JSON.
  ASSERT_EQ(2u, found.size());
  EXPECT_NE(std::string::npos, found[0].find("NoSuchThing"));
  EXPECT_NE(std::string::npos, found[1].find("colour"));
}

TEST_F(SceneTemplateTest, MalformedTemplatesAreErrors) {
  std::string deep = R"({"name": "a")";
  // Nests two levels more than MAX_DEPTH; the next loop closes the same number.
  for (int i = 0; i < SceneTemplate::MAX_DEPTH + 2; ++i) deep += R"(, "children": [{"name": "a")";
  for (int i = 0; i < SceneTemplate::MAX_DEPTH + 2; ++i) deep += "}]";
  deep += "}";
  // A single shallow node whose property value is 300 lists deep, so the limit must hold for
  // values as well as for children.
  std::string deepValue = R"({"components": [{"type": "Holder", "properties": {"ids": )" + std::string(300, '[') +
                          std::string(300, ']') + "}}]}";
  // Pairs an input with a fragment that its error must contain, which leaves the wording around it
  // free.
  const std::pair<std::string, const char*> cases[] = {
      {"{ nope", "not JSON"},
      {"[1, 2]", "not an object"},
      {R"({"children": {}})", "not a list"},
      {R"({"components": [{"properties": {}}]})", "without a type"},
      {R"({"components": [{"type": "X", "properties": [1]}]})", "not an object"},
      {R"({"name": 5})", "not a text"},
      {deep, "deeply"},
      {deepValue, "deeply"},
  };
  for (const auto& [json, message] : cases) {
    auto r = SceneTemplate::Parse(Bytes(json), nullptr);
    // Cut to 40 characters because the nested inputs are very long.
    ASSERT_FALSE(r) << json.substr(0, 40);
    EXPECT_NE(std::string::npos, r.error().find(message)) << r.error();
  }
}

}  // namespace
}  // namespace tessera::engine
