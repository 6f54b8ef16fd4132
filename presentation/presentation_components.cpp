/*
 * Fills the engine's component registry with one entry per type, each tying a C++ class to the
 * text it is created by. It holds no state of its own and only needs to run before the first
 * lookup of one of these names.
 */
#include "presentation/presentation_components.h"

#include "engine/runtimes/spine/skeleton_animation.h"
#include "engine/scene/component_registry.h"
#include "presentation/anim_effect.h"
#include "presentation/attach_camera_handler.h"
#include "presentation/cg_player.h"
#include "presentation/chain_effect.h"
#include "presentation/face_to_camera.h"
#include "presentation/gray_scene_handler.h"
#include "presentation/live2d_handler.h"
#include "presentation/model_event_handler.h"
#include "presentation/render_object_handler.h"
#include "presentation/simple_model.h"
#include "presentation/simple_motions.h"
#include "presentation/spine_handler.h"
#include "presentation/ui_effect_render_queue.h"

namespace tessera {

// The names are plain text written by hand, so renaming a class does not change its entry, while
// changing the text breaks scripts and templates that use it. Some types, such as BorderMove and
// FrameSyncHandler, come from a header with a different name. A new component needs its header and
// a line here.
void RegisterPresentationComponents(engine::ComponentRegistry& registry) {
  registry.Register<engine::spine::SkeletonAnimation>("SkeletonAnimation");
  registry.Register<RenderObjectHandler>("RenderObjectHandler");
  registry.Register<ModelEventHandler>("ModelEventHandler");
  registry.Register<SpineHandler>("SpineHandler");
  registry.Register<Live2dHandler>("Live2dHandler");
  registry.Register<SimpleModel>("SimpleModel");
  registry.Register<FaceToCamera>("FaceToCamera");
  registry.Register<AttachCameraHandler>("AttachCameraHandler");
  registry.Register<CGPlayer>("CGPlayer");
  registry.Register<GraySceneHandler>("GraySceneHandler");
  registry.Register<UIEffectRenderQueue>("UIEffectRenderQueue");
  registry.Register<ChainEffect>("ChainEffect");
  registry.Register<FrameSyncHandler>("FrameSyncHandler");
  registry.Register<AnimEffect>("AnimEffect");
  registry.Register<BorderMove>("BorderMove");
  registry.Register<RandomRotate>("RandomRotate");
  registry.Register<RotateCircle>("RotateCircle");
  registry.Register<SM_UVScroller>("SM_UVScroller");
}

}  // namespace tessera
