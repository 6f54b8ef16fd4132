#pragma once
// UpdateSettingViewController: the test builds' screen that picks how the
// launch updates, built from the built-in template
// "Built-inAssets/UpdateSettingView" with the buttons "Button1" (DEV_TEST),
// "Button2" (OFFICIAL_TEST), "Button3" (OFFICIAL), "Button4" (clean the
// data folder and quit) and "Button5" (SKIP_UPDATE). Choosing a mode closes
// the screen and then hands the mode to the handler.
//
// One screen at a time; a component on its object under the UI root.
// Main thread only.

#include <functional>
#include <string_view>

#include "engine/scene/component.h"

namespace tessera {

enum class UpdateSettingMode : int { SKIP_UPDATE = 0, DEV_TEST = 1, OFFICIAL_TEST = 2, OFFICIAL = 3 };

class UpdateSettingViewController : public engine::Component {
 public:
  using Handler = std::function<void(UpdateSettingMode mode)>;
  static constexpr std::string_view ViewPath = "Built-inAssets/UpdateSettingView";

  // Opens the screen only when none is open; returns the open screen (null
  // when the package lacks the template).
  static UpdateSettingViewController* OpenView(Handler okHandler);
  static void CloseView();
  static UpdateSettingViewController* Instance();

  // What the buttons do ("Button1" .. "Button5" are 1 .. 5).
  void Press(int button);

  void OnDestroy() override;

 private:
  void Choose(UpdateSettingMode mode);
  Handler handler_;
};

}  // namespace tessera
