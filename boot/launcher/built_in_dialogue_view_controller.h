#pragma once
// BuiltInDialogueViewController: the launcher's modal dialog, built from
// the package's built-in template "Built-inAssets/BuiltInDialogueView"
// (children "SimpleWin/simple_InfoLabel", "SimpleWin/simple_OKButton" with
// its "simple_OKLabel", "SimpleWin/simple_CancelButton" with its
// "simple_CancelLabel"). One dialog at a time: opening it while it is open
// replaces the message, the labels and the handlers. Pressing a button
// destroys the dialog first and then calls that button's handler, so a
// handler may open the next dialog.
//
// Headless runs answer dialogs themselves: with an automatic answer set,
// the dialog presses that button one frame after it opened (the first
// button when the second is not shown). Every dialog's text and buttons,
// and every button pressed, go to the engine's log.
//
// A component on the dialog's object under the UI root. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/math/vector.h"
#include "engine/scene/component.h"
#include "update/engine/update_host.h"

namespace tessera {

namespace engine {
class UIButton;
class UILabel;
}  // namespace engine

class BuiltInDialogueViewController : public engine::Component {
 public:
  using Handler = std::function<void()>;
  static constexpr std::string_view BuiltInDialogueViewPath = "Built-inAssets/BuiltInDialogueView";
  // Where the first button goes when it is the only one.
  static constexpr engine::Vector3 SINGLE_BUTTON_POSITION{0, -48, 0};

  enum class Answer { First, Second };

  // What a dialog shows and does, to show it again later.
  struct Contents {
    std::string msg;
    Handler okHandler, cancelHandler;
    DialogPivot pivot = DialogPivot::Center;
    std::string okLabelStr, cancelLblStr;
  };

  // Shows `msg` aligned by `pivot` with the first button `okLabelStr` and,
  // when `cancelHandler` is set, the second button `cancelLblStr`. Null
  // only when there is no UI at all.
  static BuiltInDialogueViewController* OpenView(const std::string& msg, Handler okHandler, Handler cancelHandler,
                                                 DialogPivot pivot, const std::string& okLabelStr,
                                                 const std::string& cancelLblStr);
  static BuiltInDialogueViewController* Instance();
  static BuiltInDialogueViewController* OpenView(Contents contents);
  // The open dialog's contents, or nullopt without one.
  static std::optional<Contents> OpenContents();

  // Headless answering: every dialog presses this button by itself; nullopt
  // waits for a person. Kept until the engine is torn down.
  static void SetAutoAnswer(std::optional<Answer> answer);
  static std::optional<Answer> autoAnswer();

  // Letter spacing of a button text of `chars` characters.
  static int ButtonSpacing(size_t chars);

  // Presses a button as a click on it would (the second only while shown).
  void Press(Answer button);

  const std::string& message() const { return message_; }
  const std::string& okLabel() const { return okLabel_; }
  const std::string& cancelLabel() const { return _cancelLabel; }
  bool hasCancel() const { return static_cast<bool>(_cancelHandler); }
  DialogPivot pivot() const { return _pivot; }

  void Update() override;
  void OnDestroy() override;

 private:
  void Bind();
  void Show(const std::string& msg, Handler okHandler, Handler cancelHandler, DialogPivot pivot,
            const std::string& okLabelStr, const std::string& cancelLblStr);
  void OnButton(Answer button);

  Handler _okHandler;
  Handler _cancelHandler;
  std::string message_, okLabel_, _cancelLabel;
  DialogPivot _pivot = DialogPivot::Center;
  engine::UILabel* _infoLabel = nullptr;
  engine::UILabel* _okText = nullptr;
  engine::UILabel* _cancelText = nullptr;
  engine::UIButton* _okButton = nullptr;
  engine::UIButton* _cancelButton = nullptr;
  engine::Vector3 _okPosition;
  engine::Vector3 _infoCentre;  // the message box's middle, whatever the pivot
  bool _answerPending = false;
  bool _closing = false;
};

}  // namespace tessera
