/*
 * Shows a modal question with one or two buttons and reports the choice through a handler.
 * OpenView reuses the open dialog or creates one, Bind looks up its widgets once, and Show fills
 * in texts, layout and handlers each time. Clicks, Press and the automatic answer from Update meet
 * in OnButton, which closes the dialog and then runs the chosen handler. The per-engine
 * DialogState holds the current dialog and the automatic answer, so the answer outlives any single
 * dialog.
 */
#include "boot/launcher/built_in_dialogue_view_controller.h"

#include "boot/launcher/launcher_ui.h"
#include "engine/core/per_engine.h"
#include "engine/engine.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_collider.h"
#include "engine/ui/ui_label.h"
#include "engine/ui/ui_panel.h"
#include "ui/lan_manager.h"

namespace tessera {
namespace {

struct DialogState {
  engine::Ref<BuiltInDialogueViewController> instance;
  std::optional<BuiltInDialogueViewController::Answer> autoAnswer;
};

DialogState& State() { return engine::PerEngine<DialogState>(); }

constexpr std::string_view kInfoLabel = "SimpleWin/simple_InfoLabel";
constexpr std::string_view kOkButton = "SimpleWin/simple_OKButton";
constexpr std::string_view kOkLabel = "SimpleWin/simple_OKButton/simple_OKLabel";
constexpr std::string_view kCancelButton = "SimpleWin/simple_CancelButton";
constexpr std::string_view kCancelLabel = "SimpleWin/simple_CancelButton/simple_CancelLabel";
// Bind paints these by path. BuildPlainDialog creates none of them, so a path here may have no
// matching child.
constexpr std::string_view kSurfaces[] = {"Mask",
                                          "SimpleWin/Frame",
                                          "SimpleWin/Panel",
                                          "SimpleWin/simple_OKButton/Frame",
                                          "SimpleWin/simple_OKButton/Face",
                                          "SimpleWin/simple_CancelButton/Frame",
                                          "SimpleWin/simple_CancelButton/Face"};

// The height of -48 equals SINGLE_BUTTON_POSITION's, so Show moves a lone first button sideways
// only, from x -120 to 0. The label must be a child of the button for paths such as kOkLabel to
// find it.
engine::SceneObject* LabelledButton(const char* name, const char* labelName, engine::SceneObject* parent, float x) {
  auto* button = engine::SceneObject::Create(name, parent);
  button->transform().set_localPosition({x, -48, 0});
  button->AddComponent<engine::UIWidget>()->SetDimensions(160, 56);
  button->AddComponent<engine::UICollider>();
  button->AddComponent<engine::UIButton>();
  engine::SceneObject::Create(labelName, button)->AddComponent<engine::UILabel>();
  return button;
}

// The dialog's tree when the package lacks its template: the same children,
// plainly laid out, so the launch still asks its questions.
engine::SceneObject* BuildPlainDialog() {
  auto* view = engine::SceneObject::Create("BuiltInDialogueView", LauncherUI::Root());
  view->AddComponent<engine::UIPanel>()->set_depth(100);
  auto* win = engine::SceneObject::Create("SimpleWin", view);
  auto* info = engine::SceneObject::Create("simple_InfoLabel", win);
  info->transform().set_localPosition({0, 40, 0});
  info->AddComponent<engine::UILabel>()->SetDimensions(520, 120);
  // The buttons stand 240 apart and are 160 wide, which leaves a gap of 80 between them.
  LabelledButton("simple_OKButton", "simple_OKLabel", win, -120);
  LabelledButton("simple_CancelButton", "simple_CancelLabel", win, 120);
  return view;
}

// The middle of a widget's box in its parent's space.
engine::Vector3 BoxCentre(engine::UIWidget& widget) {
  const engine::Vector2 offset = widget.pivotOffset();
  const engine::Vector2 size = widget.localSize();
  const engine::Vector3 at = widget.transform().localPosition();
  // The offset is the pivot's place in the box as a fraction. With offset.x 0, a 520 wide box at x
  // 0 has its middle at 0 + 0.5 * 520 = 260.
  return {at.x + (0.5f - offset.x) * size.x, at.y + (0.5f - offset.y) * size.y, at.z};
}

std::string Buttons(const std::string& ok, const std::string& cancel, bool hasCancel) {
  return "[" + ok + "]" + (hasCancel ? " [" + cancel + "]" : "");
}

}  // namespace

BuiltInDialogueViewController* BuiltInDialogueViewController::Instance() { return State().instance.get(); }

// Read when a dialog is shown: one that is already open and waiting starts answering itself at its
// next Show.
void BuiltInDialogueViewController::SetAutoAnswer(std::optional<Answer> answer) { State().autoAnswer = answer; }
std::optional<BuiltInDialogueViewController::Answer> BuiltInDialogueViewController::autoAnswer() {
  return State().autoAnswer;
}

// Short labels are spread wider: two characters get 12, three get 6, four or more get 1.
int BuiltInDialogueViewController::ButtonSpacing(size_t chars) {
  if (chars <= 2) return 12;
  if (chars == 3) return 6;
  return 1;
}

BuiltInDialogueViewController* BuiltInDialogueViewController::OpenView(const std::string& msg, Handler okHandler,
                                                                       Handler cancelHandler, DialogPivot pivot,
                                                                       const std::string& okLabelStr,
                                                                       const std::string& cancelLblStr) {
  auto* dialog = Instance();
  // A dialog being closed is never picked up here, because OnButton clears the instance before it
  // runs the handler.
  if (!dialog) {
    engine::SceneObject* view = LauncherUI::Instantiate(BuiltInDialogueViewPath);
    if (!view) view = BuildPlainDialog();
    dialog = view->AddComponent<BuiltInDialogueViewController>();
    dialog->Bind();
    State().instance = dialog;
  }
  dialog->Show(msg, std::move(okHandler), std::move(cancelHandler), pivot, okLabelStr, cancelLblStr);
  return dialog;
}

BuiltInDialogueViewController* BuiltInDialogueViewController::OpenView(Contents contents) {
  return OpenView(contents.msg, std::move(contents.okHandler), std::move(contents.cancelHandler), contents.pivot,
                  contents.okLabelStr, contents.cancelLblStr);
}

// The handlers are copied, so the open dialog keeps its own and the result can reopen it after it
// has been replaced. The texts are the ones Show has already translated.
std::optional<BuiltInDialogueViewController::Contents> BuiltInDialogueViewController::OpenContents() {
  auto* dialog = Instance();
  if (!dialog) return std::nullopt;
  return Contents{dialog->message_, dialog->_okHandler, dialog->_cancelHandler, dialog->_pivot, dialog->okLabel_,
                  dialog->_cancelLabel};
}

void BuiltInDialogueViewController::Bind() {
  engine::SceneObject* view = sceneObject();
  for (std::string_view surface : kSurfaces) LauncherUI::Paint(view, surface);
  _infoLabel = LauncherUI::Label(view, kInfoLabel);
  // Taken before the first Show changes the pivot. Show computes the label's position from this
  // centre each time, so repeated calls don't make the box drift.
  if (_infoLabel) _infoCentre = BoxCentre(*_infoLabel);
  _okText = LauncherUI::Label(view, kOkLabel);
  _cancelText = LauncherUI::Label(view, kCancelLabel);
  _okButton = LauncherUI::Button(view, kOkButton);
  _cancelButton = LauncherUI::Button(view, kCancelButton);
  if (_okButton) {
    // The template's place for the first button, saved before Show can move it to the
    // single-button position.
    _okPosition = _okButton->sceneObject()->transform().localPosition();
    _okButton->onClick.Add(this, [this] { OnButton(Answer::First); });
  }
  if (_cancelButton) _cancelButton->onClick.Add(this, [this] { OnButton(Answer::Second); });
}

void BuiltInDialogueViewController::Show(const std::string& msg, Handler okHandler, Handler cancelHandler,
                                         DialogPivot pivot, const std::string& okLabelStr,
                                         const std::string& cancelLblStr) {
  // Callers pass the texts translated or as the Chinese keys: both show
  // in the player's language (a translated text has no entry of its own).
  message_ = LanManager::GetStringLan(msg);
  okLabel_ = LanManager::GetStringLan(okLabelStr);
  _cancelLabel = LanManager::GetStringLan(cancelLblStr);
  _pivot = pivot;
  _okHandler = std::move(okHandler);
  _cancelHandler = std::move(cancelHandler);
  if (_infoLabel) {
    // The cast needs DialogPivot's values to match those of UIWidget::Pivot.
    _infoLabel->set_pivot(static_cast<engine::UIWidget::Pivot>(static_cast<int>(pivot)));
    // The pivot aligns the text; the box stays where the template put it,
    // so a left-aligned question starts at the box's left edge and wraps
    // inside it instead of starting at the centre.
    const engine::Vector2 offset = _infoLabel->pivotOffset();
    const engine::Vector2 size = _infoLabel->localSize();
    // The inverse of BoxCentre: with offset.x 0 and a width of 520, the pivot goes 260 left of the
    // centre.
    _infoLabel->transform().set_localPosition({_infoCentre.x + (offset.x - 0.5f) * size.x,
                                               _infoCentre.y + (offset.y - 0.5f) * size.y, _infoCentre.z});
    _infoLabel->set_alignment(pivot == DialogPivot::Left ? engine::TextAlignment::Left : engine::TextAlignment::Center);
    _infoLabel->set_text(message_);
  }
  if (_okText) {
    _okText->set_text(okLabel_);
    _okText->set_spacingX(ButtonSpacing(LauncherUI::CharCount(okLabel_)));
  }
  if (_cancelText) {
    _cancelText->set_text(_cancelLabel);
    _cancelText->set_spacingX(ButtonSpacing(LauncherUI::CharCount(_cancelLabel)));
  }
  // Depends on _cancelHandler, which must already be stored above. Both branches matter, since a
  // reused dialog may go from one button to two and back.
  if (_cancelButton) _cancelButton->sceneObject()->SetActive(hasCancel());
  if (_okButton) {
    _okButton->sceneObject()->transform().set_localPosition(hasCancel() ? _okPosition : SINGLE_BUTTON_POSITION);
  }
  LauncherUI::Note("BuiltInDialogue: " + message_ + " " + Buttons(okLabel_, _cancelLabel, hasCancel()));
  // Set again on each Show, so contents that replace an open question are answered too.
  _answerPending = State().autoAnswer.has_value();
}

void BuiltInDialogueViewController::Update() {
  if (!_answerPending || _closing) return;
  // Cleared before pressing, so one Show leads to one automatic press.
  _answerPending = false;
  Answer answer = State().autoAnswer.value_or(Answer::First);
  // Press ignores a second button that isn't shown, and the pending flag is already cleared, so
  // without this change a headless launch would wait forever.
  if (answer == Answer::Second && !hasCancel()) answer = Answer::First;
  Press(answer);
}

void BuiltInDialogueViewController::Press(Answer button) {
  if (_closing) return;
  if (button == Answer::Second && !hasCancel()) return;
  engine::UIButton* target = button == Answer::First ? _okButton : _cancelButton;
  // Through the button, as a click would go; a view without one answers directly.
  if (target && target->isEnabled()) {
    target->OnClick();
  } else {
    OnButton(button);
  }
}

void BuiltInDialogueViewController::OnButton(Answer button) {
  if (_closing) return;
  // Set first, so that another click, Press or Update on this dialog does nothing from here on.
  _closing = true;
  // Moved to a local, because the handler runs after the dialog's object has been given up for
  // destruction and must not depend on the member.
  Handler handler = button == Answer::First ? std::move(_okHandler) : std::move(_cancelHandler);
  LauncherUI::Note("BuiltInDialogue answer: [" + (button == Answer::First ? okLabel_ : _cancelLabel) + "]");
  // Has to come before the handler: a handler that calls OpenView then gets a new dialog instead
  // of this closing one.
  if (State().instance.get() == this) State().instance.reset();
  engine::SceneObject::Destroy(sceneObject());
  if (handler) handler();
}

void BuiltInDialogueViewController::OnDestroy() {
  // By now a handler may have opened the next dialog, whose registration must stay.
  if (State().instance.get() == this) State().instance.reset();
}

}  // namespace tessera
