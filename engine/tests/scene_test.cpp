/*
 * Checks the scene tree and the component lifecycle against a real engine, and the renewal of
 * per-engine state when an engine ends. Probe components write each callback they receive to a
 * shared journal as "tag.Event"; the tests step the engine and compare the journal with the
 * expected order. Other tests look at lookup by name, transforms, scene changes and destruction
 * directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/per_engine.h"
#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "testing/log_capture.h"

using namespace tessera::engine;

namespace {

// Where probes write, or null to drop their notes. It is global because probes are created by the
// engine and may be called while the engine shuts down.
std::vector<std::string>* journal = nullptr;

class Probe : public Component {
 public:
  std::string tag = "p";
  bool throwInUpdate = false;
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override {
    Note("Update");
    if (throwInUpdate) throw std::runtime_error("boom");
  }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnApplicationPause(bool p) override { Note(p ? "Pause" : "Resume"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void Note(const std::string& what) {
    if (journal) journal->push_back(tag + "." + what);
  }
};

class SceneTest : public ::testing::Test {
 protected:
  SceneTest() { journal = &events; }
  // Runs before the members are destroyed, so what the probes report during the engine's teardown
  // is dropped.
  ~SceneTest() override { journal = nullptr; }
  std::vector<std::string> events;
  Engine engine;
};

TEST_F(SceneTest, CallsTheLifecycleInFrameOrder) {
  auto* obj = SceneObject::Create("hero");
  auto* a = obj->AddComponent<Probe>();
  a->tag = "a";
  EXPECT_EQ(events, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));  // tag set after Awake
  events.clear();
  engine.Step(0.1f);
  engine.Step(0.1f);
  EXPECT_EQ(events, (std::vector<std::string>{"a.Start", "a.Update", "a.LateUpdate", "a.Update", "a.LateUpdate"}));
  events.clear();
  engine.SetApplicationPaused(true);
  // Marks the object and its component destroyed at once, yet the next step still delivers
  // OnDisable and OnDestroy. No Update or LateUpdate comes in between.
  SceneObject::Destroy(obj);
  EXPECT_TRUE(obj->IsDestroyed());
  EXPECT_TRUE(a->IsDestroyed());
  EXPECT_EQ(events, (std::vector<std::string>{"a.Pause"}));  // OnDestroy waits for the frame's end
  engine.Step(0.1f);
  EXPECT_EQ(events, (std::vector<std::string>{"a.Pause", "a.OnDisable", "a.OnDestroy"}));
  EXPECT_TRUE(engine.roots().empty());
}

TEST_F(SceneTest, ComponentAddedDuringUpdateStartsNextFrame) {
  struct Spawner : Component {
    void Update() override {
      // Awake and OnEnable run inside AddComponent, but Start, Update and LateUpdate wait for the
      // following frame. The null check keeps it to one probe.
      if (!spawned) spawned = sceneObject()->AddComponent<Probe>();
    }
    Probe* spawned = nullptr;
  };
  auto* spawner = SceneObject::Create("s")->AddComponent<Spawner>();
  engine.Step(0.1f);
  ASSERT_NE(spawner->spawned, nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
  events.clear();
  engine.Step(0.1f);
  EXPECT_EQ(events, (std::vector<std::string>{"p.Start", "p.Update", "p.LateUpdate"}));
}

TEST_F(SceneTest, InactiveObjectsDeferAwakeAndSkipFrames) {
  auto* parent = SceneObject::Create("root");
  parent->SetActive(false);
  auto* child = SceneObject::Create("child", parent);
  child->AddComponent<Probe>();
  engine.Step(0.1f);
  EXPECT_TRUE(events.empty());
  // The probe was added below an inactive parent, so even its Awake has waited until now, although
  // the child's own active flag was never turned off.
  parent->SetActive(true);
  engine.Step(0.1f);
  EXPECT_EQ(events, (std::vector<std::string>{"p.Awake", "p.OnEnable", "p.Start", "p.Update", "p.LateUpdate"}));
}

TEST_F(SceneTest, FindsByNameAndPath) {
  auto* ui = SceneObject::Create("UIRoot");
  auto* panel = SceneObject::Create("Panel", ui);
  auto* button = SceneObject::Create("OK", panel);
  EXPECT_EQ(ui->FindChild("Panel/OK"), button);
  EXPECT_EQ(ui->FindChild("Panel/Missing"), nullptr);
  EXPECT_EQ(SceneObject::Find("OK"), button);
  EXPECT_EQ(SceneObject::Find("UIRoot/Panel/OK"), button);
  EXPECT_EQ(ui->transform().Find("Panel")->sceneObject(), panel);
  // Only the panel is switched off. The button keeps its own flag but is inactive through its
  // parent, which is enough for Find to skip it.
  panel->SetActive(false);
  EXPECT_EQ(SceneObject::Find("OK"), nullptr);  // only active objects are found
}

TEST_F(SceneTest, TransformsComposeThroughParents) {
  auto* parent = SceneObject::Create("parent");
  parent->transform().set_localPosition({10, 0, 0});
  parent->transform().set_localScale({2, 2, 2});
  auto* child = SceneObject::Create("child", parent);
  child->transform().set_localPosition({1, 1, 0});
  // The parent's scale applies before its offset: x = 10 + 2 * 1 = 12 and y = 0 + 2 * 1 = 2.
  EXPECT_EQ(child->transform().position(), (Vector3{12, 2, 0}));
  child->SetParent(nullptr);  // keeps its world position
  EXPECT_EQ(child->transform().localPosition(), (Vector3{12, 2, 0}));
  parent->transform().set_localEulerAngles({0, 0, 90});
  // Passing false keeps the local position (12, 2, 0) and lets the world position change. Scaling
  // by 2 gives (24, 4), turning 90 degrees about z gives (-4, 24), and the parent's offset makes
  // it (6, 24).
  child->SetParent(parent, false);
  Vector3 p = child->transform().position();
  EXPECT_NEAR(p.x, 10 - 4, 1e-4);
  EXPECT_NEAR(p.y, 24, 1e-4);
}

TEST_F(SceneTest, KeptObjectsSurviveSceneChanges) {
  engine.RegisterScene("login", [](Engine&) { SceneObject::Create("LoginPanel"); });
  auto* kept = SceneObject::Create("GameRoot");
  kept->DontDestroyOnLoad();
  // Held by Ref because the scene change destroys this object; a raw pointer could not be tested
  // afterwards.
  Ref<SceneObject> temp = SceneObject::Create("Temporary");
  ASSERT_TRUE(engine.LoadScene("login"));
  EXPECT_FALSE(temp);
  EXPECT_EQ(SceneObject::Find("GameRoot"), kept);
  EXPECT_NE(SceneObject::Find("LoginPanel"), nullptr);
  EXPECT_FALSE(engine.LoadScene("nowhere"));
}

TEST_F(SceneTest, ExceptionInUpdateIsLoggedAndTheFrameGoesOn) {
  tessera::testing::LogCapture log;
  auto* bad = SceneObject::Create("bad")->AddComponent<Probe>();
  bad->tag = "bad";
  bad->throwInUpdate = true;
  auto* good = SceneObject::Create("good")->AddComponent<Probe>();
  good->tag = "good";
  events.clear();
  engine.Step(0.1f);
  const auto logged = log.lines();
  // The engine finishes each phase for all components before the next one, so the throw in bad's
  // Update costs neither good its Update nor bad its own LateUpdate.
  EXPECT_EQ(events, (std::vector<std::string>{"bad.Start", "good.Start", "bad.Update", "good.Update", "bad.LateUpdate",
                                              "good.LateUpdate"}));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].kind, LogKind::Exception);
  EXPECT_EQ(logged[0].message, "std::runtime_error: boom");
}

TEST_F(SceneTest, AddsRegisteredComponentsByTypeName) {
  engine.components().Register<Probe>("Probe");
  auto* obj = SceneObject::Create("x");
  Component* c = obj->AddComponent("Probe");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->typeName(), "Probe");
  EXPECT_EQ(obj->GetComponent("Probe"), c);
  EXPECT_EQ(obj->GetComponent<Probe>(), c);
  EXPECT_EQ(obj->AddComponent("Unknown"), nullptr);
  // Destroys the component alone: after the step the lookup no longer finds it, while its object
  // lives on.
  SceneObject::Destroy(c);
  engine.Step(0.1f);
  EXPECT_EQ(obj->GetComponent("Probe"), nullptr);
  EXPECT_FALSE(obj->IsDestroyed());
}

// One frame destroys every third child of a parent, a survivor's component,
// the child of a destroyed child, and (from an OnDestroy) a root: each goes
// once, and the survivors keep their order and their frames.
class DestroysOnDestroy : public Component {
 public:
  SceneObject* victim = nullptr;
  // Asks for another destruction while the engine is already tearing objects down. The test
  // expects the victim to be gone by the end of that same step.
  void OnDestroy() override { SceneObject::Destroy(victim); }
};

TEST_F(SceneTest, DestroyingManyInOneFrameLeavesTheSurvivorsInOrder) {
  SceneObject* parent = SceneObject::Create("parent");
  SceneObject* laterRoot = SceneObject::Create("later");
  laterRoot->AddComponent<Probe>()->tag = "later";
  std::vector<SceneObject*> children;
  for (int i = 0; i < 30; ++i) {
    children.push_back(SceneObject::Create("c" + std::to_string(i), parent));
    children.back()->AddComponent<Probe>()->tag = "c" + std::to_string(i);
  }
  SceneObject::Create("grandchild", children[3])->AddComponent<Probe>()->tag = "g";
  children[0]->AddComponent<DestroysOnDestroy>()->victim = laterRoot;
  // Gets every Start out of the way, so that later frames add only Update and LateUpdate for each
  // probe.
  engine.Step(0.1f);
  events.clear();

  // Takes c0, c3 and so on up to c27, ten of the thirty. The grandchild goes with c3, and the
  // later root goes through c0's OnDestroy.
  for (int i = 0; i < 30; i += 3) SceneObject::Destroy(children[size_t(i)]);
  SceneObject::Destroy(children[1]->GetComponent<Probe>());
  // The destroyed children are freed in this step, so from here on only pointers to survivors,
  // such as children[1], may be used.
  engine.Step(0.1f);

  std::vector<std::string> expectedNames;
  for (int i = 0; i < 30; ++i) {
    if (i % 3 != 0) expectedNames.push_back("c" + std::to_string(i));
  }
  std::vector<std::string> names;
  for (const auto& child : parent->children()) names.push_back(child->name());
  EXPECT_EQ(names, expectedNames);
  EXPECT_EQ(children[1]->GetComponent<Probe>(), nullptr);
  ASSERT_EQ(engine.roots().size(), 1u);
  EXPECT_EQ(engine.roots()[0].get(), parent);
  // Captures events by reference, so it can be used again after the journal is cleared below.
  auto count = [&](const std::string& e) { return std::count(events.begin(), events.end(), e); };
  for (const char* gone : {"c0.OnDestroy", "c3.OnDestroy", "g.OnDestroy", "c1.OnDestroy", "later.OnDestroy"}) {
    EXPECT_EQ(count(gone), 1) << gone;
  }

  events.clear();
  engine.Step(0.1f);
  EXPECT_EQ(count("c2.Update"), 1);
  EXPECT_EQ(count("c1.Update"), 0);
  // Twenty children survive, but c1 has lost its probe, which leaves 19. An extra event would mean
  // that a destroyed probe still gets frames.
  EXPECT_EQ(events.size(), 2u * 19);  // Update and LateUpdate of the 19 left with a probe
}

struct CounterState {
  int value = 0;
  // Counts destructions over the whole test process, so a test must compare it with a value read
  // beforehand.
  static inline int ended = 0;
  CounterState() = default;
  CounterState(const CounterState&) = delete;
  CounterState& operator=(const CounterState&) = delete;
  ~CounterState() { ++ended; }
};

int staticMember = 0;
void ResetStaticMember() { staticMember = 0; }

// Ends one engine and starts another, checking that per-engine state is destroyed once and comes
// back fresh. The journal is set by hand and outlives the first engine, so the notes of its
// teardown can be read.
TEST(EngineLifetime, ShutdownDestroysEverythingAndRenewsPerEngineState) {
  std::vector<std::string> events;
  journal = &events;
  CounterState* first = nullptr;
  int endedBefore = CounterState::ended;
  {
    Engine engine;
    SceneObject::Create("a")->AddComponent<Probe>();
    first = &PerEngine<CounterState>();
    first->value = 7;
    // Enlists a plain static for reset when an engine ends: the 3 set below is back to 0 after
    // this block.
    PerEngineReset<&ResetStaticMember>();
    staticMember = 3;
  }
  journal = nullptr;
  EXPECT_EQ(events.back(), "p.OnDestroy");
  EXPECT_EQ(Engine::TryCurrent(), nullptr);
  EXPECT_EQ(CounterState::ended, endedBefore + 1);
  EXPECT_EQ(staticMember, 0);
  {
    Engine engine;
    // The state is renewed at the same address: the 7 written under the first engine is gone, but
    // the object sits where it was.
    EXPECT_EQ(&PerEngine<CounterState>(), first);
    EXPECT_EQ(PerEngine<CounterState>().value, 0);
    staticMember = 5;
  }
  EXPECT_EQ(staticMember, 0);  // enlisted once, reset with every engine
}

}  // namespace
