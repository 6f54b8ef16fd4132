#pragma once
// The UI toolkit's component types by name, for scene templates and for
// scripts adding components by type name: "UIRoot", "UICamera", "UIPanel",
// "UIWidget", "UICollider", "UILabel", "UISprite", "UITexture", "UIButton",
// "UIScrollView", "UIDragScrollView", "UIInput", "UIPopupList",
// "UIProgressBar", "UICenterOnChild", "UIWrapContent". Call once per engine (the
// registry belongs to it).

namespace tessera::engine {

class Engine;

void RegisterUIComponents(Engine& engine);

}  // namespace tessera::engine
