// RenderObjectHandler for scripts, and its batch call: one crossing into the
// framework for many handlers. BatchCall(n, id1, op1, args..., id2, op2, ...)
// decodes its records straight from the Lua stack.

#include <string>

#include "engine/scene/scene_object.h"
#include "logging/game_debug.h"
#include "lua/engine_bindings/engine_values_lua.h"
#include "lua/lua_binding.h"
#include "presentation/presentation_lua.h"
#include "presentation/render_object_handler.h"

namespace tessera {
namespace {

using engine::Color;
using engine::Material;
using engine::Renderer;
using MaterialPtr = RenderObjectHandler::MaterialPtr;

// The binding layer's integer reading: numbers truncated, anything else 0.
int ToInt(lua_State* L, int index) {
  // The type test comes first because lua_tonumber would also convert numeric strings; here "2"
  // reads as 0. 3.9 reads as 3 and -3.9 as -3.
  return lua_type(L, index) == LUA_TNUMBER ? static_cast<int>(lua_tonumber(L, index)) : 0;
}

float ToFloat(lua_State* L, int index) {
  return lua_type(L, index) == LUA_TNUMBER ? static_cast<float>(lua_tonumber(L, index)) : 0.0f;
}

std::string ToText(lua_State* L, int index) {
  size_t size = 0;
  // A number is accepted as text too; lua_tolstring then turns the stack slot itself into a
  // string. The text is copied with its length, so embedded zero bytes survive and nothing points
  // into Lua's memory afterwards.
  const char* text = lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER
                         ? lua_tolstring(L, index, &size)
                         : nullptr;
  return text ? std::string(text, size) : std::string();
}

Color ToColor(lua_State* L, int index) {
  Color c;
  // The flag returned by Get decides: on failure a default Color is returned, not whatever Get may
  // have left in `c`.
  return lua::Marshal<Color>::Get(L, index, c) ? c : Color{};
}

// A table {x, y, z, w}; missing fields read as 0.
engine::Vector4 ToVector4(lua_State* L, int index) {
  engine::Vector4 v;
  if (lua_type(L, index) != LUA_TTABLE) return v;
  float* fields[] = {&v.x, &v.y, &v.z, &v.w};
  const char* names[] = {"x", "y", "z", "w"};
  for (int i = 0; i < 4; ++i) {
    // Each pass pushes one value and pops it again, so `index` means the same slot on every pass,
    // even when it counts from the top of the stack.
    lua_getfield(L, index, names[i]);
    *fields[i] = ToFloat(L, -1);
    lua_pop(L, 1);
  }
  return v;
}

MaterialPtr ToMaterial(lua_State* L, int index) {
  MaterialPtr material;
  return lua::Marshal<MaterialPtr>::Get(L, index, material) ? material : nullptr;
}

// The materials among a table's entries 1 .. #table.
std::vector<MaterialPtr> MaterialsOf(lua_State* L, int index) {
  std::vector<MaterialPtr> materials;
  if (lua_type(L, index) != LUA_TTABLE) return materials;
  // Made absolute because the loop pushes entries, which would shift the meaning of an index
  // counted from the top.
  index = lua::AbsIndex(L, index);
  const int count = static_cast<int>(lua_objlen(L, index));
  for (int i = 1; i <= count; ++i) {
    lua_rawgeti(L, index, i);
    // Entries that give no material are left out, so the result can be shorter than the table and
    // positions need not match. The shared pointer keeps the material after its stack slot is
    // popped.
    if (MaterialPtr material = ToMaterial(L, -1)) materials.push_back(std::move(material));
    lua_pop(L, 1);
  }
  return materials;
}

// Runs operation `op` of a batch record whose arguments start at `at` on
// `h` (null: only skip the arguments); returns the arguments consumed.
int BatchOperation(lua_State* L, RenderObjectHandler* h, int op, int at) {
  // Each case returns its argument count whether or not `h` is null, so a record for a destroyed
  // handler is stepped over and the next one is still read from the right slot. A new operation
  // must return exactly the number of slots it reads, or every later record in the call is
  // misread.
  switch (op) {
    case 1:
      if (h) h->SetMatsColor(ToText(L, at), ToColor(L, at + 1));
      return 2;
    case 2:
      if (h) h->SetMatsFloat(ToText(L, at), ToFloat(L, at + 1));
      return 2;
    case 3:
      if (h) h->SetMatsInt(ToText(L, at), ToInt(L, at + 1));
      return 2;
    case 4:
      if (h) h->SetMatsVector(ToText(L, at), ToVector4(L, at + 1));
      return 2;
    case 5:
      if (h) h->DoMatsActionList();
      return 0;
    case 6:
      // Anything but a table gives an empty list here, which clears the handler's materials.
      if (h) h->SetMats(MaterialsOf(L, at));
      return 1;
    case 7:
      if (h) h->set_shadowHeight(ToFloat(L, at));
      return 1;
    case 8:
      if (h) h->set_matColor(ToColor(L, at));
      return 1;
    case 9:
      if (h) h->set_outline(ToFloat(L, at));
      return 1;
    case 10:
      if (h) h->RenderAddMat(lua::ToObject<Renderer>(L, at), ToMaterial(L, at + 1));
      return 2;
    case 11:
      if (h) h->DelRenderObj(lua::ToObject<Renderer>(L, at), ToInt(L, at + 1));
      return 2;
    case 12:
      if (h) h->FadeShow(ToText(L, at), ToFloat(L, at + 1));
      return 2;
    case 13:
      if (h) h->FadeHide(ToText(L, at), ToFloat(L, at + 1));
      return 2;
    case 14:
      if (h) h->RenderDelMat(lua::ToObject<Renderer>(L, at), ToText(L, at + 1));
      return 2;
    case 15:
      if (h) h->AddRenderObj(lua::ToObject<Renderer>(L, at));
      return 1;
    case 16:
      if (h) h->RenderResizeMatCnt(lua::ToObject<Renderer>(L, at), ToInt(L, at + 1));
      return 2;
    case 17:
      if (h) h->SetMatsObject(lua::ToObject<engine::SceneObject>(L, at));
      return 1;
    default:
      // An unknown operation is logged and counted as having no arguments, so reading goes on
      // directly after its number.
      GameDebug::LogError("unprocess batch call:" + std::to_string(op));
      return 0;
  }
}

// `p` is the last stack slot consumed so far, starting at the record count in slot 1. For
// BatchCall(2, a, 7, 0.5, b, 5), the first record has its id in slot 2, its operation in 3 and its
// argument in 4, which leaves p = 4; the second then has its id in slot 5 and its operation in 6.
// Records run in order, so later ones see the effect of earlier ones.
int BatchCall(lua_State* L) {
  return lua::CatchExcept(L, [L] {
    // A count that is not a number reads as 0, and then no record runs.
    const int records = ToInt(L, 1);
    int p = 1;
    for (int i = 0; i < records; ++i) {
      // Ids cross as Lua numbers, which are doubles, so whole values are exact up to 2^53.
      const double id = lua_type(L, p + 1) == LUA_TNUMBER ? lua_tonumber(L, p + 1) : 0;
      const int op = ToInt(L, p + 2);
      p += 2;
      // Slots past the last argument have type "none", so the readers above give 0 or empty text
      // for a record that is cut short.
      p += BatchOperation(L, RenderObjectHandler::GetBatchObject(static_cast<int64_t>(id)), op, p + 1);
    }
    return 0;
  });
}

}  // namespace

// The lambdas adapt types the members do not take directly: keys and names arrive as std::string,
// which owns the text while the member reads it through a string_view, and tables are decoded by
// the same helpers the batch call uses. BatchCall is bound raw because it walks a variable number
// of arguments on the stack itself.
void RegisterRenderObjectHandler(lua::LuaState& state) {
  state.Class<RenderObjectHandler>("RenderObjectHandler")
      .Base<engine::Component>()
      .Method("SetMats", [](RenderObjectHandler& h, lua::Table table) { h.SetMats(MaterialsOf(table.L, table.index)); })
      .Method("SetMatsObject", &RenderObjectHandler::SetMatsObject)
      .Method("DoMatsActionList", &RenderObjectHandler::DoMatsActionList)
      .Method("SetMatsColor", [](RenderObjectHandler& h, std::string key, Color c) { h.SetMatsColor(key, c); })
      .Method("SetMatsFloat", [](RenderObjectHandler& h, std::string key, float v) { h.SetMatsFloat(key, v); })
      .Method("SetMatsInt", [](RenderObjectHandler& h, std::string key, int v) { h.SetMatsInt(key, v); })
      .Method("SetMatsVector",
              [](RenderObjectHandler& h, std::string key, lua::Table v) { h.SetMatsVector(key, ToVector4(v.L, v.index)); })
      .Method("RenderAddMat", [](RenderObjectHandler& h, Renderer* r, MaterialPtr m) { h.RenderAddMat(r, m); })
      .Method("RenderDelMat", [](RenderObjectHandler& h, Renderer* r, std::string name) { h.RenderDelMat(r, name); })
      .Method("RenderResizeMatCnt", &RenderObjectHandler::RenderResizeMatCnt)
      .Method("FadeShow", [](RenderObjectHandler& h, std::string name, float t) { h.FadeShow(name, t); })
      .Method("FadeHide", [](RenderObjectHandler& h, std::string name, float t) { h.FadeHide(name, t); })
      .Method("AddRenderObj", &RenderObjectHandler::AddRenderObj)
      .Method("DelRenderObj", &RenderObjectHandler::DelRenderObj)
      .Static("GetBatchObject", [](double id) { return RenderObjectHandler::GetBatchObject(static_cast<int64_t>(id)); })
      .RawFunction("BatchCall", &BatchCall)
      .Field("isIndependentUpdate", &RenderObjectHandler::isIndependentUpdate)
      .Property("shadowHeight", &RenderObjectHandler::shadowHeight, &RenderObjectHandler::set_shadowHeight)
      .Property("matColor", &RenderObjectHandler::matColor, &RenderObjectHandler::set_matColor)
      .Property("outline", &RenderObjectHandler::outline, &RenderObjectHandler::set_outline);
}

}  // namespace tessera
