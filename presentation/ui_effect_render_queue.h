#pragma once
// UIEffectRenderQueue: orders and clips effects (particle or mesh renderers)
// shown inside interface panels. Attaching it to an interface object
// (attachSceneObject) collects the renderers under the component (inactive
// ones included), remembers the object's sprite or label, gives the
// component's object its own panel just above the widget's enclosing panel
// (RecaluatePanelDepth) and sets the clip range of the renderers' materials
// (RecalculateEffectRegion: "_ClipRange" as the enclosing panel's
// rectangle in -1..1 viewport units with needClip, the whole view without).
// Every frame the materials' render queue follows the own panel's starting
// queue. Destroying the component destroys the renderers' material copies.
// Main thread only.

#include <memory>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_widget.h"

namespace tessera {

class UIEffectRenderQueue : public engine::Component {
 public:
  int renderQ = -1;
  bool needClip = false;

  engine::SceneObject* attachSceneObject() const { return attach_.get(); }
  void set_attachSceneObject(engine::SceneObject* go);

  void RecaluatePanelDepth();
  void RecalculateEffectRegion();
  // Sets every renderer's material render queue to `q` when it changed.
  void UpdateRenderQ(int q);

  engine::UIWidget* widget() const { return widget_.get(); }
  engine::UIPanel* panel() const { return panel_.get(); }

  void Update() override;
  void OnDestroy() override;

 private:
  void CollectRenderers();
  engine::UIPanel* EnclosingPanel() const;

  engine::Ref<engine::SceneObject> attach_;
  engine::Ref<engine::UIWidget> widget_;
  engine::Ref<engine::UIPanel> panel_;
  // Weak, not Ref: destruction still reaches renderers destroyed with this object.
  std::vector<std::weak_ptr<engine::Renderer>> renderers_;
  bool collected_ = false;
};

}  // namespace tessera
