/*
 * Pairs each interface component class with the string it is registered under in the engine's
 * component registry.
 */
#include "engine/ui/ui_toolkit.h"

#include "engine/engine.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_center_on_child.h"
#include "engine/ui/ui_camera.h"
#include "engine/ui/ui_collider.h"
#include "engine/ui/ui_input.h"
#include "engine/ui/ui_label.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_popup_list.h"
#include "engine/ui/ui_progress_bar.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/ui_scroll_view.h"
#include "engine/ui/ui_sprite.h"
#include "engine/ui/ui_texture.h"
#include "engine/ui/ui_wrap_content.h"

namespace tessera::engine {

void RegisterUIComponents(Engine& engine) {
  // Held by reference so that the registrations land in the engine's own registry and not in a
  // local copy.
  ComponentRegistry& r = engine.components();
  // Templates and scripts look types up by these strings, so a renamed class must keep its old
  // string or they no longer find it.
  r.Register<UIRoot>("UIRoot");
  r.Register<UICamera>("UICamera");
  r.Register<UIPanel>("UIPanel");
  r.Register<UIWidget>("UIWidget");
  r.Register<UICollider>("UICollider");
  r.Register<UILabel>("UILabel");
  r.Register<UISprite>("UISprite");
  r.Register<UITexture>("UITexture");
  r.Register<UIButton>("UIButton");
  r.Register<UIScrollView>("UIScrollView");
  // No include above bears this type's name; its declaration arrives through one of the others.
  r.Register<UIDragScrollView>("UIDragScrollView");
  r.Register<UIInput>("UIInput");
  r.Register<UIPopupList>("UIPopupList");
  r.Register<UIProgressBar>("UIProgressBar");
  r.Register<UICenterOnChild>("UICenterOnChild");
  r.Register<UIWrapContent>("UIWrapContent");
}

}  // namespace tessera::engine
