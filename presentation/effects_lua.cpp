// The effect components for scripts: CGPlayer, GraySceneHandler,
// UIEffectRenderQueue, ChainEffect, FrameSyncHandler, AnimEffect with
// AnimEffectInfo, BorderMove. CGPlayer.PlayCG(path, fn) takes a Lua
// function (called when the movie ends) and returns the player's object.

#include <string>

#include "lua/lua_binding.h"
#include "presentation/anim_effect.h"
#include "presentation/cg_player.h"
#include "presentation/chain_effect.h"
#include "presentation/gray_scene_handler.h"
#include "presentation/simple_motions.h"
#include "presentation/ui_effect_render_queue.h"

namespace tessera {
namespace {

using engine::SceneObject;

// Works on the Lua stack directly and returns how many results it left there, which is one: the
// player's object.
int PlayCG(lua_State* L) {
  // lua_type is stricter than lua_isstring, which also accepts numbers. The check also keeps
  // lua_tostring below from returning null, which must not be turned into a std::string.
  if (lua_gettop(L) != 2 || lua_type(L, 1) != LUA_TSTRING || !lua_isfunction(L, 2)) {
    lua::Raise(L, "invalid arguments to method: CGPlayer.PlayCG");
  }
  return lua::CatchExcept(L, [L] {
    // Passing a ScriptFunction picks the overload that does not ask IsCanPlayCG, so a script's
    // movie starts even when the "skip_cg" file exists.
    SceneObject* object = CGPlayer::PlayCG(lua_tostring(L, 1), lua::ScriptFunction::FromStack(L, 2));
    lua::Push(L, object);
    return 1;
  });
}

// Builds a property getter from a pointer to a Ref member. The reference is read on each call, so
// a script sees the present target and not the one set at registration.
template <class T>
auto RefGetter(engine::Ref<SceneObject> T::*member) {
  return [member](const T& c) { return (c.*member).get(); };
}

}  // namespace

void RegisterEffects(lua::LuaState& state) {
  // IsSkipCG reports the shared flag written by set_skipcg, not the "skip_cg" file that
  // IsCanPlayCG looks for. SetPlayMode ignores numbers outside 0 to 3.
  state.Class<CGPlayer>("CGPlayer")
      .Base<engine::Component>()
      .RawFunction("PlayCG", &PlayCG)
      .Static("IsSkipCG", [] { return CGPlayer::IsSkipCG(); })
      .Static("SetPlayMode", [](int mode) { CGPlayer::SetPlayMode(mode); });

  // The material getter takes a non-const handler because reading it can create the material. The
  // handler destroys that material when disabled, so scripts should read the property again
  // instead of keeping the result.
  state.Class<GraySceneHandler>("GraySceneHandler")
      .Base<engine::Component>()
      .Method("SetGrayScene", &GraySceneHandler::SetGrayScene)
      .Property("material", [](GraySceneHandler& h) { return h.material().get(); })
      .Property("shader", [](const GraySceneHandler& h) { return h.shader().get(); });

  // Scripts call by these strings, so renaming a C++ member must leave its string alone. renderQ
  // and needClip are bound as plain members, while attachSceneObject goes through its setter.
  state.Class<UIEffectRenderQueue>("UIEffectRenderQueue")
      .Base<engine::Component>()
      .Method("RecaluatePanelDepth", &UIEffectRenderQueue::RecaluatePanelDepth)
      .Method("RecalculateEffectRegion", &UIEffectRenderQueue::RecalculateEffectRegion)
      .Method("UpdateRenderQ", &UIEffectRenderQueue::UpdateRenderQ)
      .Field("renderQ", &UIEffectRenderQueue::renderQ)
      .Field("needClip", &UIEffectRenderQueue::needClip)
      .Property("attachSceneObject", &UIEffectRenderQueue::attachSceneObject,
                &UIEffectRenderQueue::set_attachSceneObject);

  // Setting either end to null is a way to hide the beam: the next Update scales it to zero.
  state.Class<ChainEffect>("ChainEffect")
      .Base<engine::Component>()
      .Property("beginObj", RefGetter(&ChainEffect::beginObj), [](ChainEffect& c, SceneObject* go) { c.beginObj = go; })
      .Property("endObj", RefGetter(&ChainEffect::endObj), [](ChainEffect& c, SceneObject* go) { c.endObj = go; });

  // Writing targetGo alone leaves targetCamera as it was; SetTarget changes both together.
  state.Class<FrameSyncHandler>("FrameSyncHandler")
      .Base<engine::Component>()
      .Method("SetTarget", &FrameSyncHandler::SetTarget)
      .Property("targetGo", RefGetter(&FrameSyncHandler::targetGo),
                [](FrameSyncHandler& c, SceneObject* go) { c.targetGo = go; })
      .Property(
          "targetCamera", [](const FrameSyncHandler& c) { return c.targetCamera.get(); },
          [](FrameSyncHandler& c, engine::Camera* camera) { c.targetCamera = camera; });

  state.Class<AnimEffectInfo>("AnimEffectInfo")
      .Constructor([] { return std::make_shared<AnimEffectInfo>(); })
      .Property(
          "gameObject", [](const AnimEffectInfo& i) { return i.gameObject.get(); },
          [](AnimEffectInfo& i, SceneObject* go) { i.gameObject = go; })
      .Field("path", &AnimEffectInfo::path);

  // infoArray is exposed as the member itself, whereas EffectLength goes through set_EffectLength,
  // the call SetTemplateProperty also uses to lengthen the list.
  state.Class<AnimEffect>("AnimEffect")
      .Base<engine::Component>()
      .Field("animName", &AnimEffect::animName)
      .Field("infoArray", &AnimEffect::infoArray)
      .Property("EffectLength", &AnimEffect::EffectLength, &AnimEffect::set_EffectLength);

  state.Class<BorderMove>("BorderMove")
      .Base<engine::Component>()
      .Field("speed", &BorderMove::speed)
      .Field("borderWMin", &BorderMove::borderWMin)
      .Field("borderWMax", &BorderMove::borderWMax)
      .Field("borderHMin", &BorderMove::borderHMin)
      .Field("borderHMax", &BorderMove::borderHMax);
}

}  // namespace tessera
