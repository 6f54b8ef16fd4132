// Hud and UILabelHUD for scripts. Hud.BatchCall(count, id1, op1, [arg1],
// id2, op2, ...) decodes its operations straight from the Lua stack: one
// crossing into the framework for many heads-up trees.

#include <exception>
#include <string>

#include "logging/game_debug.h"
#include "engine/render/ui_font.h"
#include "engine/ui/text/true_type_font.h"
#include "lua/engine_bindings/engine_values_lua.h"
#include "lua/lua_binding.h"
#include "ui/hud.h"
#include "ui/ui_label_hud.h"
#include "ui/ui_lua.h"

namespace tessera {
namespace {

// Numbers truncated, anything else 0 (numeric text reads as its number).
int ToInt(lua_State* L, int index) { return static_cast<int>(lua_tonumber(L, index)); }

// The classes a batch reads, looked up once per call rather than per
// operation, and the last handle resolved for each: a batch passes the same
// cameras for every Hud, and nothing is destroyed during the call.
struct BatchClasses {
  explicit BatchClasses(lua_State* L) : state(lua::LuaState::From(L)) {
    kinds[0].cls = state.classes().Find(typeid(engine::Transform));
    kinds[1].cls = state.classes().Find(typeid(engine::Camera));
    kinds[2].cls = state.classes().Find(typeid(engine::Component));
  }
  struct Kind {
    const lua::ClassInfo* cls = nullptr;
    const void* lastHandle = nullptr;
    void* lastObject = nullptr;
  };
  // The live object of kind `k` at `index`, or null (nil, released, another type).
  template <class T>
  T* Get(lua_State* L, int index, int k) {
    Kind& kind = kinds[k];
    // Handles are full userdata; anything else (nil included) gives null.
    const void* handle = lua_touserdata(L, index);
    if (!handle || !kind.cls) return nullptr;
    if (handle != kind.lastHandle) {
      void* object = nullptr;
      if (state.objects().Resolve(L, index, kind.cls, object) != lua::ObjectTable::Lookup::Ok) return nullptr;
      kind.lastHandle = handle;
      kind.lastObject = object;
    }
    return static_cast<T*>(kind.lastObject);
  }
  lua::LuaState& state;
  Kind kinds[3];
};
enum { kTransform = 0, kCamera = 1, kComponent = 2 };

// Applies operation `op` of a batch record whose argument is at `at` to `hud`
// (null: only skip the argument); returns the arguments consumed.
int BatchOperation(lua_State* L, BatchClasses& classes, Hud* hud, int op, int at) {
  switch (static_cast<BactchCallFuncType>(op)) {
    case BactchCallFuncType::target:
      if (hud) hud->set_target(classes.Get<engine::Transform>(L, at, kTransform));
      return 1;
    case BactchCallFuncType::gameCamera:
      if (hud) hud->set_gameCamera(classes.Get<engine::Camera>(L, at, kCamera));
      return 1;
    case BactchCallFuncType::uiCamera:
      if (hud) hud->set_uiCamera(classes.Get<engine::Camera>(L, at, kCamera));
      return 1;
    case BactchCallFuncType::isAutoUpdate:
      if (hud) hud->set_isAutoUpdate(lua_toboolean(L, at) != 0);
      return 1;
    case BactchCallFuncType::walkerEventHandler:
      if (hud) hud->set_walkerEventHandler(classes.Get<engine::Component>(L, at, kComponent));
      return 1;
    case BactchCallFuncType::ResetHud:
      if (hud) hud->ResetHud();
      return 0;
  }
  GameDebug::LogError("unprocess batch call:" + std::to_string(op));
  return 0;
}

int BatchCall(lua_State* L) {
  const int top = lua_gettop(L);
  if (top < 1 || lua_type(L, 1) != LUA_TNUMBER) lua::Raise(L, "invalid arguments to method: Hud.BatchCall");
  const int count = ToInt(L, 1);
  BatchClasses classes(L);
  const HudDirectory& huds = Hud::directory();
  int pos = 1;
  // Scripts list a Hud's operations together: its lookup is kept while the
  // id repeats (nothing is destroyed during the call).
  int lastId = 0;
  Hud* hud = nullptr;
  for (int i = 0; i < count && pos + 2 <= top; ++i) {
    const int id = ToInt(L, pos + 1);
    const int op = ToInt(L, pos + 2);
    if (i == 0 || id != lastId) {
      hud = Hud::FindIn(huds, id);
      lastId = id;
    }
    int used = 0;
    try {
      used = BatchOperation(L, classes, hud, op, pos + 3);
    } catch (const std::exception& e) {
      GameDebug::LogError(e.what());
      used = op >= 1 && op <= 5 ? 1 : 0;
    }
    pos += 2 + used;
  }
  return 0;
}

}  // namespace

void RegisterHud(lua::LuaState& state) {
  state.Class<Hud>("Hud")
      .Base<engine::Component>()
      .Static("CallUpdateAll", [] { Hud::CallUpdateAll(); })
      .RawFunction("BatchCall", BatchCall)
      .Method("CheckShow", &Hud::CheckShow)
      .Method("ResetHud", &Hud::ResetHud)
      .Method("Start", &Hud::Start)
      .Method("OnDestroy", &Hud::OnDestroy)
      .Property("hudId", &Hud::hudId)
      .Property("isVisible", &Hud::isVisible)
      .Property("target", &Hud::target, &Hud::set_target)
      .Property("gameCamera", &Hud::gameCamera, &Hud::set_gameCamera)
      .Property("uiCamera", &Hud::uiCamera, &Hud::set_uiCamera)
      .Property("isAutoUpdate", &Hud::isAutoUpdate, &Hud::set_isAutoUpdate)
      .Property("walkerEventHandler", &Hud::walkerEventHandler, &Hud::set_walkerEventHandler);

  state.Class<UILabelHUD>("UILabelHUD")
      .Base<engine::Component>()
      .Method("GenerateMesh", &UILabelHUD::GenerateMesh)
      // The lists are the label's own (scripts cannot hold them); the
      // list arguments are accepted for the published signature.
      .Method("ApplyShadow",
              [](UILabelHUD& l, lua::Value, lua::Value, lua::Value, int start, int end, float x, float y) {
                if (start >= 0 && end >= start) l.ApplyShadow(size_t(start), size_t(end), x, y);
              })
      .Method("ApplyOffset",
              [](UILabelHUD& l, lua::Value, int start) {
                if (start >= 0) l.ApplyOffset(size_t(start));
              })
      .Property("text", &UILabelHUD::text, [](UILabelHUD& l, std::string t) { l.set_text(std::move(t)); })
      .Property("bitmapFont", &UILabelHUD::bitmapFont, &UILabelHUD::set_bitmapFont)
      .Property("trueTypeFont", &UILabelHUD::trueTypeFont, &UILabelHUD::set_trueTypeFont)
      .Property("alignment", &UILabelHUD::alignment, &UILabelHUD::set_alignment)
      .Property("fontSize", &UILabelHUD::fontSize, &UILabelHUD::set_fontSize)
      .Property("effectStyle", &UILabelHUD::effectStyle, &UILabelHUD::set_effectStyle)
      .Property("effectColor", &UILabelHUD::effectColor, &UILabelHUD::set_effectColor)
      .Property("effectDistance", &UILabelHUD::effectDistance, &UILabelHUD::set_effectDistance)
      .Property("markChange", &UILabelHUD::markChange, &UILabelHUD::set_markChange)
      .Field("_markChange", &UILabelHUD::_markChange)
      .Property("effectiveSpacingX", &UILabelHUD::effectiveSpacingX)
      .Property("effectiveSpacingY", &UILabelHUD::effectiveSpacingY);
}

}  // namespace tessera
