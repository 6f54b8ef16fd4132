// Hud and UILabelHUD for scripts. Hud.BatchCall takes its operations from
// its arguments or from a list the script keeps: one crossing into the
// framework for many heads-up trees.

#include <cstdint>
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

// The classes a batch reads, looked up once per call, and a small cache of
// the handles it resolved, for every argument kind: a batch passes the same
// few cameras (and often the same targets) for every Hud, and nothing is
// destroyed during the call.
class BatchClasses {
 public:
  enum Kind { kTransform = 0, kCamera = 1, kComponent = 2 };

  explicit BatchClasses(lua_State* L) : state_(lua::LuaState::From(L)) {
    classes_[kTransform] = state_.classes().Find(typeid(engine::Transform));
    classes_[kCamera] = state_.classes().Find(typeid(engine::Camera));
    classes_[kComponent] = state_.classes().Find(typeid(engine::Component));
  }
  // The live object of `kind` at `index`, or null (nil, released, another type).
  template <class T>
  T* Get(lua_State* L, int index, Kind kind) {
    // Handles are full userdata; anything else (nil included) gives null.
    const void* handle = lua_touserdata(L, index);
    if (!handle || !classes_[kind]) return nullptr;
    Slot& slot = cache_[(reinterpret_cast<uintptr_t>(handle) >> 4 ^ uintptr_t(kind)) % kSlots];
    if (slot.handle != handle || slot.kind != kind) {
      void* object = nullptr;
      if (state_.objects().Resolve(L, index, classes_[kind], object) != lua::ObjectTable::Lookup::Ok) return nullptr;
      slot = {handle, kind, object};
    }
    return static_cast<T*>(slot.object);
  }

 private:
  struct Slot {
    const void* handle = nullptr;
    Kind kind = kTransform;
    void* object = nullptr;
  };
  static constexpr size_t kSlots = 64;
  lua::LuaState& state_;
  const lua::ClassInfo* classes_[3] = {};
  Slot cache_[kSlots];
};

bool TakesArgument(int op) { return op >= 1 && op <= 5; }

// Applies operation `op` of a batch record whose argument is at `at` to `hud`
// (null: only skip the argument).
inline void BatchOperation(lua_State* L, BatchClasses& classes, Hud* hud, int op, int at) {
  switch (static_cast<BactchCallFuncType>(op)) {
    case BactchCallFuncType::target:
      if (hud) hud->set_target(classes.Get<engine::Transform>(L, at, BatchClasses::kTransform));
      return;
    case BactchCallFuncType::gameCamera:
      if (hud) hud->set_gameCamera(classes.Get<engine::Camera>(L, at, BatchClasses::kCamera));
      return;
    case BactchCallFuncType::uiCamera:
      if (hud) hud->set_uiCamera(classes.Get<engine::Camera>(L, at, BatchClasses::kCamera));
      return;
    case BactchCallFuncType::isAutoUpdate:
      if (hud) hud->set_isAutoUpdate(lua_toboolean(L, at) != 0);
      return;
    case BactchCallFuncType::walkerEventHandler:
      if (hud) hud->set_walkerEventHandler(classes.Get<engine::Component>(L, at, BatchClasses::kComponent));
      return;
    case BactchCallFuncType::ResetHud:
      if (hud) hud->ResetHud();
      return;
  }
  GameDebug::LogError("unprocess batch call:" + std::to_string(op));
}

// The batch as the call's own arguments: position p is stack index p.
struct ArgumentList {
  lua_State* L;
  int top = lua_gettop(L);
  bool Record(int pos, int& id, int& op) const {
    if (pos + 2 > top) return false;
    id = ToInt(L, pos + 1);
    op = ToInt(L, pos + 2);
    return true;
  }
  int Argument(int pos) const { return pos + 3; }
  void Done() const {}
  void Finish() const {}
};

// The batch as a list the script keeps between frames, in the same layout
// (list[1] is the count), read by index: no unpack, so no limit on its
// size. A count beyond the records ends where both id and code are nil.
struct KeptList {
  explicit KeptList(lua_State* state) : L(state), base(lua_gettop(state)) {
    if (!lua_checkstack(L, kPopEvery + 3)) lua::Raise(L, "Hud.BatchCall: no stack space");
  }
  bool Record(int pos, int& id, int& op) const {
    lua_rawgeti(L, 1, pos + 1);
    lua_rawgeti(L, 1, pos + 2);
    pushed += 2;
    id = ToInt(L, -2);
    op = ToInt(L, -1);
    // Numbers read as 0 from nil; only then is the type worth asking.
    return id != 0 || op != 0 || !lua_isnil(L, -1) || !lua_isnil(L, -2);
  }
  int Argument(int pos) const {
    lua_rawgeti(L, 1, pos + 3);
    return base + ++pushed;
  }
  // The values read are dropped a few records at a time.
  void Done() const {
    if (pushed >= kPopEvery) Finish();
  }
  void Finish() const {
    lua_settop(L, base);
    pushed = 0;
  }

  static constexpr int kPopEvery = 30;
  lua_State* L;
  int base;
  mutable int pushed = 0;
};

// Cameras a kept list names once (list.gameCamera, list.uiCamera) for every
// Hud its records name, instead of one record per Hud and camera.
struct SharedCameras {
  bool hasGame = false, hasUi = false;
  engine::Camera* game = nullptr;
  engine::Camera* ui = nullptr;

  void Read(lua_State* L, BatchClasses& classes) {
    lua_getfield(L, 1, "gameCamera");
    lua_getfield(L, 1, "uiCamera");
    hasGame = !lua_isnil(L, -2);
    hasUi = !lua_isnil(L, -1);
    if (hasGame) game = classes.Get<engine::Camera>(L, -2, BatchClasses::kCamera);
    if (hasUi) ui = classes.Get<engine::Camera>(L, -1, BatchClasses::kCamera);
    lua_pop(L, 2);
  }
  void ApplyTo(Hud& hud) const {
    if (hasGame) hud.set_gameCamera(game);
    if (hasUi) hud.set_uiCamera(ui);
  }
};

template <class Source>
void RunBatch(lua_State* L, const Source& source, BatchClasses& classes, const SharedCameras& cameras, int count) {
  const HudDirectory& huds = Hud::directory();
  int pos = 1;
  // Scripts list a Hud's operations together: its lookup is kept while the
  // id repeats (nothing is destroyed during the call).
  int lastId = 0;
  Hud* hud = nullptr;
  int id = 0, op = 0;
  for (int i = 0; i < count && source.Record(pos, id, op); ++i) {
    if (i == 0 || id != lastId) {
      hud = Hud::FindIn(huds, id);
      lastId = id;
      if (hud) cameras.ApplyTo(*hud);
    }
    const bool takesArgument = TakesArgument(op);
    try {
      BatchOperation(L, classes, hud, op, takesArgument ? source.Argument(pos) : 0);
    } catch (const std::exception& e) {
      GameDebug::LogError(e.what());
    }
    source.Done();
    pos += takesArgument ? 3 : 2;
  }
  source.Finish();
}

// Hud.BatchCall(count, id1, op1, [arg1], ...) or Hud.BatchCall(list) with
// the same values in list[1], list[2], ...
int BatchCall(lua_State* L) {
  const int type = lua_type(L, 1);
  if (type != LUA_TNUMBER && type != LUA_TTABLE) lua::Raise(L, "invalid arguments to method: Hud.BatchCall");
  BatchClasses classes(L);
  SharedCameras cameras;
  if (type == LUA_TNUMBER) {
    RunBatch(L, ArgumentList{L}, classes, cameras, ToInt(L, 1));
  } else {
    cameras.Read(L, classes);
    lua_rawgeti(L, 1, 1);
    const int count = ToInt(L, -1);
    lua_pop(L, 1);
    RunBatch(L, KeptList{L}, classes, cameras, count);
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
