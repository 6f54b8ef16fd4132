// Buttons, scroll views and text input driven through the UI camera.

#include <gtest/gtest.h>

#include "engine/ui/tests/ui_test_scene.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_input.h"
#include "engine/ui/ui_label.h"
#include "engine/ui/ui_scroll_view.h"

namespace tessera::engine::testing {
namespace {

// Drives buttons, scroll views and text fields with injected pointer and key input, and checks
// their state, colours, positions and callbacks. The pointer goes through ui, which finds the
// control by its collider; keys go through Type and reach the field that was selected by a click.
// Steps within a test build on each other: pointer position, selection, scroll offset and counters
// carry over, so moving or removing one step changes the numbers expected later.
class UIControlsTest : public ::testing::Test {
 protected:
  // Presses and releases the key in separate frames, so that typing the same key twice gives two
  // strokes. A modifier has to be held down by the caller around the call.
  void Type(KeyCode key) {
    engine.input().InjectKeyDown(key);
    engine.Step(0.016f);
    engine.input().InjectKeyUp(key);
    engine.Step(0.016f);
  }

  Engine engine;
  UIScene ui{engine};
  // Built from ui, which in turn needs engine, so these three members must keep their order.
  SceneObject* panel = ui.Panel("Panel", 0);
};

TEST_F(UIControlsTest, ButtonLooksAndClicks) {
  SceneObject* o = ui.Area("OK", panel, 0, 0);
  auto* widget = o->GetComponent<UIWidget>();
  // The colour is set before the button is added, because the button takes the widget's colour at
  // its start as the one to return to.
  widget->set_color(Color{0, 0, 1, 1});
  auto* button = o->AddComponent<UIButton>();
  button->duration = 0;
  int clicks = 0;
  UIButton* during = nullptr;
  // The address of clicks serves as the owner key. A second Add with the same key is refused, and
  // the count of 1 further down proves that the callback adding 100 never ran.
  EXPECT_TRUE(button->onClick.Add(&clicks, [&] { ++clicks, during = UIButton::current(); }));
  EXPECT_FALSE(button->onClick.Add(&clicks, [&] { clicks += 100; })) << "one callback per owner";
  engine.Step(0.016f);

  ui.MoveTo(0, 0);
  EXPECT_EQ(button->state(), UIButton::State::Hover);
  EXPECT_EQ(widget->color(), button->hover);
  ui.Press(true);
  EXPECT_EQ(widget->color(), button->pressed);
  ui.Press(false);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(during, button);
  EXPECT_EQ(UIButton::current(), nullptr);
  EXPECT_EQ(button->state(), UIButton::State::Hover) << "still under the pointer";
  ui.MoveTo(400, 0);
  EXPECT_EQ(widget->color(), (Color{0, 0, 1, 1})) << "back to the colour it started with";

  button->set_isEnabled(false);
  EXPECT_EQ(widget->color(), button->disabledColor);
  ui.Click(0, 0);
  EXPECT_EQ(clicks, 1) << "a disabled button's collider is off";
  button->set_isEnabled(true);

  // Colours fade over the duration, in real time.
  button->duration = 0.2f;
  engine.time().set_timeScale(0);
  // The fade is 0.1 s into its 0.2 s. The widget starts with no red at all, so a red value between
  // zero and the hover colour's shows it under way, with the scaled clock stopped.
  ui.MoveTo(0, 0, 0.1f);
  const Color half = widget->color();
  EXPECT_GT(half.r, 0.0f);
  EXPECT_LT(half.r, button->hover.r);
  engine.Step(0.2f);
  EXPECT_EQ(widget->color(), button->hover);
}

TEST_F(UIControlsTest, ScrollViewDragsItsContentUnderTheClip) {
  auto* clip = panel->GetComponent<UIPanel>();
  clip->set_clipping(UIPanel::Clipping::SoftClip);
  // The window spans -50 to 50 both ways. The content is five items of 50, from y = 50 down to
  // -200, so 250 high; that leaves 250 - 100 = 150 units to scroll.
  clip->set_baseClipRegion({0, 0, 100, 100});
  auto* view = panel->AddComponent<UIScrollView>();
  view->movement = UIScrollView::Movement::Vertical;
  view->dragEffect = UIScrollView::DragEffect::None;
  int started = 0, finished = 0;
  view->onDragStarted = [&] { ++started; };
  view->onDragFinished = [&] { ++finished; };
  for (int i = 0; i < 5; ++i) {  // items from y = 50 (top) down to y = -150
    SceneObject* item = ui.Area("Item" + std::to_string(i), panel, 0, 25 - 50.0f * float(i), 100, 50);
    item->AddComponent<UIDragScrollView>();
  }
  EXPECT_EQ(view->bounds(), (Vector4{-50, -200, 50, 50}));
  view->ResetPosition();  // the top of the content at the top of the window
  EXPECT_EQ(panel->transform().localPosition().y, 0);
  EXPECT_EQ(clip->clipOffset(), (Vector2{0, 0}));

  ui.MoveTo(0, 0);
  ui.Press(true);
  ui.MoveTo(0, 3);
  ui.MoveTo(0, 60);  // drags upwards by 57 past the threshold
  EXPECT_EQ(started, 1);
  EXPECT_FLOAT_EQ(panel->transform().localPosition().y, 57);
  // The clip offset moves against the panel by the same amount, so the window stays in place on
  // the screen while the content slides.
  EXPECT_FLOAT_EQ(clip->clipOffset().y, -57);
  // Screen height 0 is now -57 in the panel, and Item2 spans -50 to -100. The point at -60 below
  // maps to -117, inside Item3, but lies outside the window.
  EXPECT_EQ(UICamera::ObjectUnder(UIScene::ScreenAt(0, 0)), panel->FindChild("Item2")) << "items slide under the window";
  EXPECT_EQ(UICamera::ObjectUnder(UIScene::ScreenAt(0, -60)), nullptr) << "outside the window nothing is hit";
  ui.Press(false);
  EXPECT_EQ(finished, 1);
  EXPECT_FLOAT_EQ(panel->transform().localPosition().y, 57) << "still inside the content";

  // Dragged past the end, the content is put back at the release.
  ui.MoveTo(0, 0);
  ui.Press(true);
  ui.MoveTo(0, 240);
  // The drag adds to the earlier position, 57 + 240 = 297, and may run past the limit of 150 while
  // the pointer is down.
  EXPECT_FLOAT_EQ(panel->transform().localPosition().y, 297);
  ui.Press(false);
  // At 150 the content's lower edge is at -200 + 150 = -50, the window's lower edge.
  EXPECT_FLOAT_EQ(panel->transform().localPosition().y, 150) << "the bottom of the content at the window's bottom";

  // With the spring effect it eases back over frames instead.
  view->dragEffect = UIScrollView::DragEffect::MomentumAndSpring;
  view->SetDragAmount(0, 0);
  EXPECT_FLOAT_EQ(panel->transform().localPosition().y, 0);
  view->MoveRelative({0, -40});  // past the top
  // False asks for an eased return instead of an immediate one, so a single frame must leave the
  // position strictly between -40 and 0.
  view->RestrictWithinBounds(false);
  engine.Step(0.05f);
  const float y = panel->transform().localPosition().y;
  EXPECT_GT(y, -40);
  EXPECT_LT(y, 0);
  int stopped = 0;
  view->onStoppedMoving = [&] { ++stopped; };
  // The bound of 60 frames, 3 s, makes the test fail instead of hanging if the movement never
  // stops.
  for (int i = 0; i < 60 && !stopped; ++i) engine.Step(0.05f);
  EXPECT_EQ(stopped, 1);
  EXPECT_NEAR(panel->transform().localPosition().y, 0, 0.01);
}

// A native editor that does no editing: it logs when it is shown and hidden, and the test sets by
// hand whether it claims to be working.
class NativeBox : public UIInputNativeEditor {
 public:
  bool processing = false;
  std::vector<std::string> calls;
  void OnSelected(UIInput& input) override { calls.push_back("show " + input.value()); }
  void OnDeselected(UIInput&) override { calls.push_back("hide"); }
  bool IsProcessing(const UIInput&) const override { return processing; }
};

TEST_F(UIControlsTest, InputTypesValidatesAndSubmits) {
  SceneObject* field = ui.Area("Field", panel, 0, 0, 300, 40);
  // The label is never passed to the input; the input shows its text there because the label sits
  // under the same field.
  auto* label = SceneObject::Create("Text", field)->AddComponent<UILabel>();
  auto* input = field->AddComponent<UIInput>();
  input->defaultText = "Name";
  int submitted = 0, changed = 0, focus = 0;
  input->onSubmit.Add(&submitted, [&] { ++submitted; });
  input->onChange.Add(&changed, [&] { ++changed; });
  input->onFocusChange.Add(&focus, [&] { ++focus; });
  engine.Step(0.016f);
  EXPECT_EQ(label->text(), "Name");

  ui.Click(0, 0);
  EXPECT_TRUE(input->isSelected());
  EXPECT_EQ(UIInput::selection(), input);
  EXPECT_EQ(focus, 1);
  EXPECT_EQ(label->text(), "");
  // Shift stays down through the stroke of H and is let go before I, which gives "Hi".
  engine.input().InjectKeyDown(KeyCode::LeftShift);
  Type(KeyCode::H);
  engine.input().InjectKeyUp(KeyCode::LeftShift);
  Type(KeyCode::I);
  Type(KeyCode::Alpha1);
  EXPECT_EQ(input->value(), "Hi1");
  // The cursor goes from 3 to 2, between "i" and "1", so Backspace removes the "i" and leaves the
  // cursor at 1. The insert below goes in at that place.
  Type(KeyCode::LeftArrow);
  Type(KeyCode::Backspace);
  EXPECT_EQ(input->value(), "H1");
  EXPECT_EQ(input->cursorPosition(), 1u);
  input->Insert("中文");
  EXPECT_EQ(input->value(), "H中文1");
  // H, i, 1, the Backspace and the insert make five; the insert counts once for its two
  // characters, and moving the cursor does not count.
  EXPECT_EQ(changed, 5);
  Type(KeyCode::Return);
  EXPECT_EQ(submitted, 1);
  EXPECT_EQ(label->text(), "H中文1");

  input->inputType = UIInput::InputType::Password;
  input->set_value("abc");
  EXPECT_EQ(label->text(), "***");
  input->inputType = UIInput::InputType::Standard;

  // Limits and validation.
  input->set_value("");
  input->characterLimit = 3;
  input->validation = UIInput::Validation::Integer;
  // The minus is accepted at the front, "a" is dropped without using up the limit, and "-12" then
  // fills the three places, so the rest is ignored.
  input->Insert("-1a2-34");
  EXPECT_EQ(input->value(), "-12");
  // Zero means no limit, not an empty field, as the next insert shows.
  input->characterLimit = 0;
  input->validation = UIInput::Validation::None;
  input->set_value("");
  // Called for each character with a return value of 0 meaning drop it; any other value is
  // inserted in its place. Here "a" and "b" become capitals and "x" disappears.
  input->onValidate = [](std::string_view, size_t, char32_t ch) -> char32_t {
    if (ch == 'x') return 0;
    return ch >= 'a' && ch <= 'z' ? ch - 32 : ch;
  };
  input->Insert("axb");
  EXPECT_EQ(input->value(), "AB");
  input->onValidate = nullptr;

  // A native editor takes the keys while it works.
  auto box = std::make_shared<NativeBox>();
  // The field is already selected at this point, so the new editor gets no show call; that is why
  // its first entry below is "hide".
  UIInput::SetNativeEditor(box);
  box->processing = true;
  Type(KeyCode::C);
  EXPECT_EQ(input->value(), "AB");

  // Pressing elsewhere ends editing.
  ui.Click(400, 0);
  EXPECT_FALSE(input->isSelected());
  EXPECT_EQ(UIInput::selection(), nullptr);
  EXPECT_EQ(focus, 2);
  EXPECT_EQ(box->calls, (std::vector<std::string>{"hide"}));
  ui.Click(0, 0);
  EXPECT_EQ(box->calls.back(), "show AB");
  Type(KeyCode::Escape);
  EXPECT_TRUE(input->isSelected()) << "the native box still works, so Escape was its business";
  box->processing = false;
  Type(KeyCode::Escape);
  EXPECT_FALSE(input->isSelected());
}

}  // namespace
}  // namespace tessera::engine::testing
