// The UI camera: hit tests across panels, and the notifications it sends
// for mouse, touch and keys, driven by injected input and hand-stepped frames.

#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "engine/render/layer.h"
#include "engine/ui/tests/ui_test_scene.h"

namespace tessera::engine::testing {
namespace {

using Journal = std::vector<std::string>;

class UICameraTest : public ::testing::Test {
 protected:
  Engine engine;
  // Declared after engine because it is built from it; members are destroyed in reverse order, so
  // the scene goes first.
  UIScene ui{engine};
};

TEST_F(UICameraTest, ClickReachesTheTopmostObjectAcrossPanels) {
  SceneObject* back = ui.Panel("Back", 0);
  SceneObject* front = ui.Panel("Front", 5);
  ui.Area("Low", back, 0, 0, 200, 200, /*depth*/ 100);  // a high widget depth in a low panel
  SceneObject* high = ui.Area("High", front, 50, 0);
  engine.Step(0.016f);

  ui.Click(10, 0);
  // The click first moves the pointer there, hence the hover. Selection changes on the press, and
  // the click follows the release.
  EXPECT_EQ(ui.Take(), (Journal{"High.hover", "High.press", "High.select", "High.release", "High.click"}));
  EXPECT_EQ(UICamera::hoveredObject(), high);
  EXPECT_EQ(UICamera::selectedObject(), high);

  // Outside the front area only the back one is there.
  ui.Click(-90, 0);
  // The new object gets its press before the selection moves, and the old selection is told before
  // the new one.
  EXPECT_EQ(ui.Take(), (Journal{"High.unhover", "Low.hover", "Low.press", "High.deselect", "Low.select",
                                "Low.release", "Low.click"}));

  // The front panel clips its area away from the point: the back one gets it.
  auto* frontPanel = front->GetComponent<UIPanel>();
  frontPanel->set_clipping(UIPanel::Clipping::SoftClip);
  frontPanel->set_baseClipRegion({100, 0, 100, 200});  // x from 50 to 150
  EXPECT_EQ(UICamera::ObjectUnder(UIScene::ScreenAt(10, 0)), back->FindChild("Low"));
  EXPECT_EQ(UICamera::ObjectUnder(UIScene::ScreenAt(100, 0)), high);

  // A transparent panel, or a disabled collider, hides its objects from the pointer.
  frontPanel->set_clipping(UIPanel::Clipping::None);
  // Alpha 0 takes the panel's objects out of the hit test even though their colliders stay
  // enabled.
  frontPanel->set_alpha(0);
  EXPECT_EQ(UICamera::ObjectUnder(UIScene::ScreenAt(10, 0)), back->FindChild("Low"));
  frontPanel->set_alpha(1);
  high->GetComponent<UICollider>()->set_enabled(false);
  EXPECT_EQ(UICamera::ObjectUnder(UIScene::ScreenAt(10, 0)), back->FindChild("Low"));
  high->GetComponent<UICollider>()->set_enabled(true);

  // Raising the back panel above the front one turns the order round.
  back->GetComponent<UIPanel>()->set_depth(10);
  EXPECT_EQ(UICamera::ObjectUnder(UIScene::ScreenAt(10, 0)), back->FindChild("Low"));
  UIHit hit;
  ASSERT_TRUE(UICamera::Raycast(UIScene::ScreenAt(10, 0), hit));
  // Panel depth counts in thousands and widget depth is added to it: Low now scores 10 * 1000 +
  // 100 = 10100, against 5000 plus its own widget depth for High. Before the change Low scored
  // just 100, which is why its high widget depth did not help.
  EXPECT_EQ(hit.depth, 10 * 1000 + 100);
  // RaycastAll also returns what lies beneath the topmost object, here High under Low.
  EXPECT_EQ(UICamera::RaycastAll(UIScene::ScreenAt(10, 0)).size(), 2u);
}

TEST_F(UICameraTest, HitsFollowRotatedScaledObjectsAndSkipObjectsWithoutWidgets) {
  SceneObject* panel = ui.Panel("Panel", 0);
  SceneObject* area = ui.Area("Area", panel, 300, 0, 100, 20);
  area->transform().set_localEulerAngles({0, 0, 90});  // now 20 wide, 100 high
  area->transform().set_localScale({2, 2, 1});         // 40 x 200
  // Centred on x 300, the turned and scaled area spans x 280 to 320 and y -100 to 100. So (300,
  // 90) is inside, though it would miss the unrotated shape, and (330, 0) is outside.
  EXPECT_EQ(UICamera::ObjectUnder(UIScene::ScreenAt(300, 90)), area);
  EXPECT_EQ(UICamera::ObjectUnder(UIScene::ScreenAt(330, 0)), nullptr);
  UIHit hit;
  ASSERT_TRUE(UICamera::Raycast(UIScene::ScreenAt(310, -50), hit));
  EXPECT_NEAR(hit.point.x, 310, 1e-3);
  EXPECT_NEAR(hit.point.y, -50, 1e-3);

  // A collider with no widget at or under it is not an interface object.
  SceneObject* bare = SceneObject::Create("Bare", panel);
  bare->AddComponent<UICollider>()->autoResize = false;
  EXPECT_EQ(UICamera::ObjectUnder(UIScene::ScreenAt(0, 0)), nullptr);
  EXPECT_EQ(UICamera::CalculateRaycastDepth(bare), UICamera::NO_WIDGET);
  SceneObject* inner = SceneObject::Create("Inner", bare);
  // The collider's object has no widget of its own, so its depth is taken from this child.
  inner->AddComponent<UIWidget>()->set_depth(7);
  EXPECT_EQ(UICamera::ObjectUnder(UIScene::ScreenAt(0, 0)), bare) << "a widget under it gives it a depth";
  EXPECT_EQ(UICamera::CalculateRaycastDepth(bare), 7);

  // Layers outside the camera's event mask are not hit.
  SetLayer(*bare, 3);
  // The mask admits the layers other than 3, so Bare is missed at the very point where it was hit
  // a moment ago.
  ui.camera->eventReceiverMask = ~LayerMask::Of(3);
  EXPECT_EQ(UICamera::ObjectUnder(UIScene::ScreenAt(0, 0)), nullptr);
}

TEST_F(UICameraTest, DoubleClickUsesTheEngineClock) {
  SceneObject* panel = ui.Panel("Panel", 0);
  ui.Area("A", panel, 0, 0);
  ui.Area("B", panel, 300, 0);
  engine.time().set_timeScale(0);  // scaled time stands still; the interval is real time
  ui.MoveTo(0, 0);
  ui.Take();
  // Empties the journal and keeps the click entries. Searching for "click" also matches
  // "doubleclick", so both kinds come through.
  auto clicks = [&] {
    Journal out;
    for (auto& e : ui.Take()) {
      if (e.find("click") != std::string::npos) out.push_back(e);
    }
    return out;
  };

  // The second argument is the frame time in seconds. The releases, and so the clicks, fall at 0.1
  // s and 0.2 s.
  ui.Press(true, 0.05f);
  ui.Press(false, 0.05f);
  ui.Press(true, 0.05f);
  ui.Press(false, 0.05f);  // 0.1 s after the first click
  EXPECT_EQ(clicks(), (Journal{"A.click", "A.click", "A.doubleclick"}));

  // This pair clicks 0.1 s after the double click, yet yields a plain click: a finished double
  // click does not serve as the first half of another.
  ui.Press(true, 0.05f);
  ui.Press(false, 0.05f);
  ui.Press(true, 0.2f);
  ui.Press(false, 0.2f);  // 0.4 s later: two single clicks
  EXPECT_EQ(clicks(), (Journal{"A.click", "A.click"}));

  // Lets the interval run out, so the next click on A cannot pair with the previous one.
  engine.Step(1);
  ui.Click(0, 0, 0.05f);
  ui.Click(300, 0, 0.05f);  // quick, but on another object
  EXPECT_EQ(clicks(), (Journal{"A.click", "B.click"}));
}

TEST_F(UICameraTest, DragReportsTheObjectUnderThePointer) {
  SceneObject* panel = ui.Panel("Panel", 0);
  ui.Area("Item", panel, 0, 0, 100, 100);
  SceneObject* slot = ui.Area("Slot", panel, 300, 0, 100, 100);
  ui.MoveTo(0, 0);
  ui.Press(true);
  ui.Take();

  ui.MoveTo(3, 0);  // within the drag threshold
  EXPECT_TRUE(ui.Take().empty());
  ui.MoveTo(150, 0);
  // The drag starts once the pointer has moved past the threshold. The delta runs from the last
  // pointer position, not from the press: 150 - 3 = 147. At x 150 the pointer has left Item, which
  // reaches to x 50, and has not come to Slot, which starts at 250, so there is a dragout without
  // a dragover.
  EXPECT_EQ(ui.Take(), (Journal{"Item.dragstart", "Item.dragout Item", "Item.drag 147,0"}));
  ui.MoveTo(300, 10);
  // The delta is again per move: 300 - 150 = 150 across and 10 up. No hover entries appear,
  // because hover stands still while the button is held.
  EXPECT_EQ(ui.Take(), (Journal{"Slot.dragover Item", "Item.drag 150,10"}));
  EXPECT_TRUE(UICamera::isDragging());
  // During a drag the hit names the object under the pointer, not the one being dragged.
  EXPECT_EQ(UICamera::lastHit().object, slot);
  EXPECT_NEAR(UICamera::lastHit().point.x, 300, 1e-3);
  EXPECT_EQ(UICamera::lastEventPosition(), UIScene::ScreenAt(300, 10));
  ui.Press(false);
  // Release goes to the dragged object, drop to the one beneath with the dragged object as its
  // argument, and dragend comes last, so a drop handler runs before the drag is closed.
  EXPECT_EQ(ui.Take(), (Journal{"Item.release", "Slot.drop Item", "Item.dragend"})) << "no click after a drag";
  EXPECT_FALSE(UICamera::isDragging());
  ui.MoveTo(300, 0);
  EXPECT_EQ(ui.Take(), (Journal{"Item.unhover", "Slot.hover"})) << "hover follows again after the release";
}

TEST_F(UICameraTest, TouchesPressDragAndTap) {
  // With the mouse off, the journal holds finger events alone; note that no hover entries occur in
  // this test.
  ui.camera->useMouse = false;
  SceneObject* panel = ui.Panel("Panel", 0);
  ui.Area("A", panel, 0, 0);
  ui.Area("B", panel, 300, 0);
  Input& in = engine.input();

  in.InjectTouchBegin(1, UIScene::ScreenAt(0, 0));
  engine.Step(0.016f);
  EXPECT_EQ(ui.Take(), (Journal{"A.press", "A.select"}));
  in.InjectTouchMove(1, UIScene::ScreenAt(20, 0));
  engine.Step(0.016f);
  EXPECT_TRUE(ui.Take().empty()) << "fingers have a larger drag threshold";
  in.InjectTouchMove(1, UIScene::ScreenAt(300, 0));
  engine.Step(0.016f);
  // One move can leave A and enter B in the same frame, with dragout sent before dragover. The
  // delta is 300 - 20 = 280, since the earlier 20 units had already been taken in as pointer
  // movement.
  EXPECT_EQ(ui.Take(), (Journal{"A.dragstart", "A.dragout A", "B.dragover A", "A.drag 280,0"}));
  in.InjectTouchEnd(1, UIScene::ScreenAt(300, 0));
  engine.Step(0.016f);
  EXPECT_EQ(ui.Take(), (Journal{"A.release", "B.drop A", "A.dragend"}));

  in.InjectTouchBegin(2, UIScene::ScreenAt(300, 0));
  engine.Step(0.016f);
  in.InjectTouchEnd(2, UIScene::ScreenAt(300, 0));
  engine.Step(0.016f);
  // A kept the selection through the drag and the drop, so it loses it just now, when B is
  // pressed.
  EXPECT_EQ(ui.Take(), (Journal{"B.press", "A.deselect", "B.select", "B.release", "B.click"}));
  EXPECT_EQ(UICamera::currentTouch(), nullptr) << "only set while a notification runs";
}

// The desktop window reports its left button as the mouse and as finger 0.
TEST_F(UICameraTest, AMouseButtonAndAFingerAtOnceAreOnePointer) {
  SceneObject* panel = ui.Panel("Panel", 0);
  SceneObject* a = ui.Area("A", panel, 0, 0);
  int globalClicks = 0;
  // The listener is called for clicks on whichever object. It refers to a local counter, so it has
  // to be removed before the test returns.
  const auto listener = UICamera::AddClickListener([&](SceneObject*) { ++globalClicks; });
  Input& in = engine.input();
  for (int click = 0; click < 2; ++click) {
    in.InjectMouseMove(UIScene::ScreenAt(0, 0));
    in.InjectMouseButton(0, true);
    in.InjectTouchBegin(0, UIScene::ScreenAt(0, 0));
    engine.Step(0.016f);
    in.InjectMouseButton(0, false);
    in.InjectTouchEnd(0, UIScene::ScreenAt(0, 0));
    engine.Step(0.016f);
    engine.Step(0.3f);  // past the double-click interval
  }
  UICamera::RemoveClickListener(listener);
  // Each round yields one press and one click although two devices reported it. The first round
  // presses in the same frame as the move, so the hover shows up after its click; the second finds
  // A already hovered. A stays selected between the rounds, hence a single select.
  EXPECT_EQ(ui.Take(), (Journal{"A.press", "A.select", "A.release", "A.click", "A.hover", "A.press", "A.release",
                                "A.click"}));
  EXPECT_EQ(globalClicks, 2);
  EXPECT_TRUE(UICamera::IsOverUI(UIScene::ScreenAt(0, 0)));
  EXPECT_FALSE(UICamera::IsOverUI(UIScene::ScreenAt(300, 0)));
  a->GetComponent<UICollider>()->set_enabled(false);
  EXPECT_FALSE(UICamera::IsOverUI(UIScene::ScreenAt(0, 0))) << "a widget without an enabled collider";
}

TEST_F(UICameraTest, KeysGoToTheSelectionScrollToTheHoveredObject) {
  SceneObject* panel = ui.Panel("Panel", 0);
  ui.Area("A", panel, 0, 0);
  ui.Area("B", panel, 300, 0);
  // Sets up two different targets: the click leaves A selected, and the move then leaves B
  // hovered.
  ui.Click(0, 0);
  ui.MoveTo(300, 0);
  ui.Take();
  engine.input().InjectKeyDown(KeyCode::Return);
  engine.input().InjectScroll(2);
  engine.Step(0.016f);
  // Within one frame the scroll is delivered before the key, whatever the order of injection.
  EXPECT_EQ(ui.Take(), (Journal{"B.scroll 2", "A.key Return"}));

  // Pressing on nothing clears the selection.
  ui.MoveTo(-500, 300);
  ui.Take();
  ui.Press(true);
  EXPECT_EQ(ui.Take(), (Journal{"A.deselect"}));
  EXPECT_EQ(UICamera::selectedObject(), nullptr);
  ui.Press(false);
}

TEST_F(UICameraTest, TooltipAfterHoveringStill) {
  SceneObject* panel = ui.Panel("Panel", 0);
  ui.Area("A", panel, 0, 0);
  ui.MoveTo(0, 0);
  ui.Take();
  // Half a second is too short for the tooltip. The next step brings the time at rest to more than
  // 1.1 s, which is enough.
  engine.Step(0.5f);
  EXPECT_TRUE(ui.Take().empty());
  engine.Step(0.6f);
  EXPECT_EQ(ui.Take(), (Journal{"A.tooltip"}));
  ui.MoveTo(500, 0);
  // The tooltip is taken down before the hover ends.
  EXPECT_EQ(ui.Take(), (Journal{"A.untooltip", "A.unhover"}));
}

TEST_F(UICameraTest, ReceiversMayDestroyTheirObjectMidEvent) {
  SceneObject* panel = ui.Panel("Panel", 0);
  SceneObject* dialog = ui.Area("Dialog", panel, 0, 0);
  // The callback destroys the object the camera is still handling, while the selection and hover
  // refer to it.
  dialog->GetComponent<Probe>()->onClick = [dialog] { SceneObject::Destroy(dialog); };
  ui.Click(0, 0);
  EXPECT_EQ(ui.Take().back(), "Dialog.click");
  engine.Step(0.016f);
  EXPECT_EQ(SceneObject::Find("Dialog"), nullptr);
  // The camera must drop its reference to the destroyed object instead of keeping a dangling
  // pointer. The click that follows finds nothing at that spot.
  EXPECT_EQ(UICamera::hoveredObject(), nullptr);
  ui.Click(0, 0);
  EXPECT_TRUE(ui.Take().empty());
}

TEST_F(UICameraTest, RenderCameraMatchesTheView) {
  auto* cam = ui.rootObject->AddComponent<Camera>();
  ui.root->fitWidth = false;
  Screen::SetResolution(667, 375);  // half the pixels: two interface units per pixel
  engine.Step(0.016f);
  EXPECT_TRUE(cam->orthographic());
  // An orthographic size is half the visible height: 375 pixels at two units each make 750 units,
  // and half of that is 375.
  EXPECT_FLOAT_EQ(cam->orthographicSize(), 375);
  for (Vector2 screen : {Vector2{0, 0}, Vector2{667, 375}, Vector2{100, 300}}) {
    // Objects are drawn through one camera and hit-tested through the other, so the two must map a
    // pixel to the same point, or clicks would land beside what is shown. The way back must return
    // the starting pixel.
    const Vector3 mine = ui.camera->ScreenToWorldPoint(screen);
    const Vector3 theirs = cam->ScreenToWorldPoint({screen.x, screen.y, 0});
    EXPECT_NEAR(mine.x, theirs.x, 1e-2) << screen.x;
    EXPECT_NEAR(mine.y, theirs.y, 1e-2) << screen.y;
    const Vector2 back = ui.camera->WorldToScreenPoint(mine);
    EXPECT_NEAR(back.x, screen.x, 1e-3);
    EXPECT_NEAR(back.y, screen.y, 1e-3);
  }
  // The view is 667 * 2 = 1334 units wide with x 0 in the middle, so the right edge lies at 667.
  EXPECT_NEAR(ui.camera->ScreenToWorldPoint({667, 375}).x, 667, 1e-3);
}

}  // namespace
}  // namespace tessera::engine::testing
