#pragma once
// A small interface for the toolkit's tests: a 1334 x 750 screen, a root
// with a UI camera (one interface unit per pixel, the root's origin at the
// screen centre), and helpers to add panels and hit areas and to drive the
// pointer by hand.

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/render/screen.h"
#include "engine/ui/ui_camera.h"
#include "engine/ui/ui_collider.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/ui_widget.h"

namespace tessera::engine::testing {

// Writes every notification it receives as "Name.Event" into a shared journal.
class Probe : public Component, public IUIEventReceiver {
 public:
  std::vector<std::string>* journal = nullptr;
  std::function<void()> onClick;

  void OnHover(bool on) override { Note(on ? "hover" : "unhover"); }
  void OnPress(bool down) override { Note(down ? "press" : "release"); }
  void OnClick() override {
    Note("click");
    if (onClick) onClick();
  }
  void OnDoubleClick() override { Note("doubleclick"); }
  void OnSelect(bool on) override { Note(on ? "select" : "deselect"); }
  void OnScroll(float d) override { Note("scroll " + std::to_string(int(d))); }
  void OnDragStart() override { Note("dragstart"); }
  void OnDrag(Vector2 d) override { Note("drag " + std::to_string(int(d.x)) + "," + std::to_string(int(d.y))); }
  void OnDragOver(SceneObject* o) override { Note("dragover " + (o ? o->name() : "-")); }
  void OnDragOut(SceneObject* o) override { Note("dragout " + (o ? o->name() : "-")); }
  void OnDragEnd() override { Note("dragend"); }
  void OnDrop(SceneObject* o) override { Note("drop " + (o ? o->name() : "-")); }
  void OnKey(KeyCode k) override { Note("key " + std::string(KeyCodeName(k))); }
  void OnTooltip(bool show) override { Note(show ? "tooltip" : "untooltip"); }

 private:
  void Note(const std::string& what) {
    if (journal) journal->push_back(sceneObject()->name() + "." + what);
  }
};

class UIScene {
 public:
  explicit UIScene(Engine& engine) : engine(engine) {
    Screen::SetResolution(1334, 750);
    rootObject = SceneObject::Create("UIRoot");
    root = rootObject->AddComponent<UIRoot>();
    camera = rootObject->AddComponent<UICamera>();
  }

  SceneObject* Panel(const std::string& name, int depth, SceneObject* parent = nullptr) {
    SceneObject* o = SceneObject::Create(name, parent ? parent : rootObject);
    o->AddComponent<UIPanel>()->set_depth(depth);
    return o;
  }
  // A w x h hit area centred at (x, y) of its parent, recording its events.
  SceneObject* Area(const std::string& name, SceneObject* parent, float x, float y, int w = 200, int h = 200,
                    int depth = 0) {
    SceneObject* o = SceneObject::Create(name, parent);
    o->transform().set_localPosition({x, y, 0});
    auto* widget = o->AddComponent<UIWidget>();
    widget->SetDimensions(w, h);
    widget->set_depth(depth);
    o->AddComponent<UICollider>();
    auto* probe = o->AddComponent<Probe>();
    probe->journal = &journal;
    return o;
  }

  // Screen pixel of an interface point (root units are pixels here).
  static Vector2 ScreenAt(float x, float y) { return {667 + x, 375 + y}; }

  void MoveTo(float x, float y, float dt = 0.016f) {
    engine.input().InjectMouseMove(ScreenAt(x, y));
    engine.Step(dt);
  }
  void Press(bool down, float dt = 0.016f) {
    engine.input().InjectMouseButton(0, down);
    engine.Step(dt);
  }
  void Click(float x, float y, float dt = 0.016f) {
    MoveTo(x, y, dt);
    Press(true, dt);
    Press(false, dt);
  }
  std::vector<std::string> Take() { return std::exchange(journal, {}); }

  Engine& engine;
  SceneObject* rootObject;
  UIRoot* root;
  UICamera* camera;
  std::vector<std::string> journal;
};

}  // namespace tessera::engine::testing
