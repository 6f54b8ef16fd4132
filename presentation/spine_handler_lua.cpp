// SpineHandler for scripts. GetAnimationNames returns the names as a list
// {name1, name2, ...}, and nothing at all for a skeleton without animations.
// The runtime's component is published as engine.SkeletonAnimation:
// InitializeFromJson(text) shows a skeleton from the editor's JSON export
// (nil, or the reader's message when it cannot), `valid`.

#include <optional>
#include <string>

#include "lua/lua_binding.h"
#include "presentation/spine_handler.h"

namespace tessera {
namespace {

lua::Pushed AnimationNames(SpineHandler& handler, lua_State* L) {
  const std::vector<std::string> names = handler.GetAnimationNames();
  if (names.size() <= 1) return {0};
  lua_createtable(L, int(names.size() - 1), 0);
  for (size_t i = 1; i < names.size(); ++i) {
    lua_pushlstring(L, names[i].data(), names[i].size());
    lua_rawseti(L, -2, int(i));
  }
  return {1};
}

}  // namespace

void RegisterSpineHandler(lua::LuaState& state) {
  using engine::spine::SkeletonAnimation;
  state.Class<SkeletonAnimation>("engine.SkeletonAnimation")
      .Base<engine::Component>()
      .Method("InitializeFromJson",
              [](SkeletonAnimation& s, std::string json) -> std::optional<std::string> {
                std::string error = s.InitializeFromJson(json);
                if (error.empty()) return std::nullopt;
                return error;
              })
      .Property("valid", &SkeletonAnimation::valid);
  state.Class<SpineHandler>("SpineHandler")
      .Base<engine::Component>()
      .Method("SetEventID", &SpineHandler::SetEventID)
      .Method("SetFlipX", &SpineHandler::SetFlipX)
      .Method("SetFlipY", &SpineHandler::SetFlipY)
      .Method("SetAnimation",
              [](SpineHandler& h, int track, std::string name, bool loop, std::string startkey, std::string completekey) {
                h.SetAnimation(track, name, loop, startkey, completekey);
              })
      .Method("AddAnimation",
              [](SpineHandler& h, int track, std::string name, bool loop, float delay, std::string startkey,
                 std::string completekey) { h.AddAnimation(track, name, loop, delay, startkey, completekey); })
      .Method("GetAnimationNames", &AnimationNames)
      .Method("StopAnimation", &SpineHandler::StopAnimation)
      .Method("SetTimeScale", &SpineHandler::SetTimeScale);
}

}  // namespace tessera
