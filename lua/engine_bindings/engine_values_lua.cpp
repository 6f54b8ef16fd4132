/*
 * Gives the three value types their script side and moves them between C++ and Lua.
 * RegisterEngineValues runs the embedded chunk and files each resulting table twice: in `engine`
 * for scripts, and in the registry for C++. Push builds a fresh table and takes its metatable from
 * the registry, so registration has to come before the first Push if results are to have
 * operators. Get ignores the metatable and reads fields by name. In the chunk, arithmetic returns
 * new tables, while Set changes its argument in place.
 */
#include "lua/engine_bindings/engine_values_lua.h"

#include <initializer_list>
#include <utility>

#include "lua/engine_bindings/engine_bindings.h"

namespace tessera::lua {
namespace {

// The value types' script side. Instances are plain tables; each type's
// table is their metatable, and its own metatable serves the constants
// (engine.Vector3.zero gives a fresh vector) and T(...) as T.New(...).
constexpr const char* kValueTypes = R"lua(
local sqrt, format = math.sqrt, string.format

local function constants(T, values)
  setmetatable(T, {
    __index = function(_, key) local make = values[key] if make then return make() end end,
    __call = function(_, ...) return T.New(...) end,
  })
end

local Vector3 = {}
Vector3.__index = Vector3
local function v3(x, y, z) return setmetatable({x = x or 0, y = y or 0, z = z or 0}, Vector3) end
Vector3.New = v3
function Vector3.Set(v, x, y, z) v.x, v.y, v.z = x or 0, y or 0, z or 0 return v end
function Vector3.Clone(v) return v3(v.x, v.y, v.z) end
function Vector3.SqrMagnitude(v) return v.x * v.x + v.y * v.y + v.z * v.z end
function Vector3.Magnitude(v) return sqrt(v.x * v.x + v.y * v.y + v.z * v.z) end
function Vector3.Normalized(v)
  local m = Vector3.Magnitude(v)
  if m > 1e-6 then return v3(v.x / m, v.y / m, v.z / m) end
  return v3()
end
function Vector3.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z end
function Vector3.Cross(a, b) return v3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x) end
function Vector3.Distance(a, b) return Vector3.Magnitude(a - b) end
function Vector3.Lerp(a, b, t) return v3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t) end
function Vector3.Scale(a, b) return v3(a.x * b.x, a.y * b.y, a.z * b.z) end
Vector3.__add = function(a, b) return v3(a.x + b.x, a.y + b.y, a.z + b.z) end
Vector3.__sub = function(a, b) return v3(a.x - b.x, a.y - b.y, a.z - b.z) end
Vector3.__unm = function(a) return v3(-a.x, -a.y, -a.z) end
Vector3.__mul = function(a, b)
  if type(a) == "number" then a, b = b, a end
  return v3(a.x * b, a.y * b, a.z * b)
end
Vector3.__div = function(a, s) return v3(a.x / s, a.y / s, a.z / s) end
Vector3.__eq = function(a, b) return a.x == b.x and a.y == b.y and a.z == b.z end
Vector3.__tostring = function(v) return format("(%.2f, %.2f, %.2f)", v.x, v.y, v.z) end
constants(Vector3, {
  zero = function() return v3(0, 0, 0) end, one = function() return v3(1, 1, 1) end,
  up = function() return v3(0, 1, 0) end, down = function() return v3(0, -1, 0) end,
  left = function() return v3(-1, 0, 0) end, right = function() return v3(1, 0, 0) end,
  forward = function() return v3(0, 0, 1) end, back = function() return v3(0, 0, -1) end,
})

local Vector2 = {}
Vector2.__index = Vector2
local function v2(x, y) return setmetatable({x = x or 0, y = y or 0}, Vector2) end
Vector2.New = v2
function Vector2.Set(v, x, y) v.x, v.y = x or 0, y or 0 return v end
function Vector2.Clone(v) return v2(v.x, v.y) end
function Vector2.SqrMagnitude(v) return v.x * v.x + v.y * v.y end
function Vector2.Magnitude(v) return sqrt(v.x * v.x + v.y * v.y) end
function Vector2.Normalized(v)
  local m = Vector2.Magnitude(v)
  if m > 1e-6 then return v2(v.x / m, v.y / m) end
  return v2()
end
function Vector2.Dot(a, b) return a.x * b.x + a.y * b.y end
function Vector2.Distance(a, b) return Vector2.Magnitude(a - b) end
function Vector2.Lerp(a, b, t) return v2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t) end
Vector2.__add = function(a, b) return v2(a.x + b.x, a.y + b.y) end
Vector2.__sub = function(a, b) return v2(a.x - b.x, a.y - b.y) end
Vector2.__unm = function(a) return v2(-a.x, -a.y) end
Vector2.__mul = function(a, b)
  if type(a) == "number" then a, b = b, a end
  return v2(a.x * b, a.y * b)
end
Vector2.__div = function(a, s) return v2(a.x / s, a.y / s) end
Vector2.__eq = function(a, b) return a.x == b.x and a.y == b.y end
Vector2.__tostring = function(v) return format("(%.2f, %.2f)", v.x, v.y) end
constants(Vector2, {
  zero = function() return v2(0, 0) end, one = function() return v2(1, 1) end,
  up = function() return v2(0, 1) end, down = function() return v2(0, -1) end,
  left = function() return v2(-1, 0) end, right = function() return v2(1, 0) end,
})

local Color = {}
Color.__index = Color
local function rgba(r, g, b, a) return setmetatable({r = r or 0, g = g or 0, b = b or 0, a = a or 1}, Color) end
Color.New = rgba
function Color.Clone(c) return rgba(c.r, c.g, c.b, c.a) end
function Color.Lerp(x, y, t)
  return rgba(x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t)
end
Color.__add = function(x, y) return rgba(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a) end
Color.__sub = function(x, y) return rgba(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a) end
Color.__mul = function(x, y)
  if type(x) == "number" then x, y = y, x end
  if type(y) == "number" then return rgba(x.r * y, x.g * y, x.b * y, x.a * y) end
  return rgba(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a)
end
Color.__eq = function(x, y) return x.r == y.r and x.g == y.g and x.b == y.b and x.a == y.a end
Color.__tostring = function(c) return format("RGBA(%.3f, %.3f, %.3f, %.3f)", c.r, c.g, c.b, c.a) end
constants(Color, {
  white = function() return rgba(1, 1, 1, 1) end, black = function() return rgba(0, 0, 0, 1) end,
  red = function() return rgba(1, 0, 0, 1) end, green = function() return rgba(0, 1, 0, 1) end,
  blue = function() return rgba(0, 0, 1, 1) end, yellow = function() return rgba(1, 0.92156863, 0.015686275, 1) end,
  gray = function() return rgba(0.5, 0.5, 0.5, 1) end, clear = function() return rgba(0, 0, 0, 0) end,
})

return Vector2, Vector3, Color
)lua";

// The order must match the chunk's final `return Vector2, Vector3, Color`, because result i is
// stored under name i. The registry keys follow the same order, and the Push functions index them
// with literal 0, 1 and 2, so adding or moving a type means changing all of these together.
constexpr const char* kTypeNames[] = {"Vector2", "Vector3", "Color"};
constexpr const char* kRegistryKeys[] = {"tessera.Vector2", "tessera.Vector3", "tessera.Color"};

using Field = std::pair<const char*, float*>;

// Reads number fields of the table at `index`; absent fields keep their value.
bool ReadFields(lua_State* L, int index, std::initializer_list<Field> fields) {
  // A value that is not a table is refused before lua_getfield, which would raise a Lua error on a
  // value that cannot be indexed.
  if (!lua_istable(L, index)) return false;
  index = AbsIndex(L, index);
  for (const auto& [name, out] : fields) {
    // This lookup honours metatables, so a key missing from the instance is looked for in its
    // type's table and then among the constants. A Vector2 (1, 2) read as a Vector3 finds no z in
    // either place, and z keeps its initial value.
    lua_getfield(L, index, name);
    const int type = lua_type(L, -1);
    // The exact type is tested because lua_isnumber would also accept numeric strings: {x = "1"}
    // is refused, not read as 1. Lua's double is narrowed to float here.
    if (type == LUA_TNUMBER) *out = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    // The pop comes first so that a failed read leaves the stack as balanced as a successful one.
    // Nil counts as absent and is accepted; a string, boolean or table fails the whole read,
    // though fields earlier in the list have already been written.
    if (type != LUA_TNUMBER && type != LUA_TNIL) return false;
  }
  return true;
}

// Leaves exactly one new value on the stack, whether or not a metatable is found. Each call makes
// a separate table, so a script changing a returned vector does not change the C++ value it came
// from.
void PushFields(lua_State* L, const char* registryKey, std::initializer_list<std::pair<const char*, float>> fields) {
  // The table is created with hash space for all the fields, so filling it needs no rehash.
  lua_createtable(L, 0, static_cast<int>(fields.size()));
  for (const auto& [name, value] : fields) {
    lua_pushnumber(L, value);
    lua_setfield(L, -2, name);
  }
  // The metatable comes from the registry and not from `engine`, so a script that assigns
  // something else to engine.Vector3 does not affect values pushed from C++.
  lua_getfield(L, LUA_REGISTRYINDEX, registryKey);
  if (lua_istable(L, -1)) {
    lua_setmetatable(L, -2);
  } else {
    // Without a registered type table the nil must be popped, or it would be left on top in place
    // of the result. The caller then gets a plain table with fields but no operators.
    lua_pop(L, 1);
  }
}

}  // namespace

bool Marshal<engine::Vector2>::Get(lua_State* L, int index, engine::Vector2& out) {
  // Fields are read into a local because ReadFields can fail halfway: {x = 1, y = true} sets v.x
  // and then returns false. `out` is assigned only after a complete read, so the caller's value
  // survives a failure.
  engine::Vector2 v;
  if (!ReadFields(L, index, {{"x", &v.x}, {"y", &v.y}})) return false;
  out = v;
  return true;
}

void Marshal<engine::Vector2>::Push(lua_State* L, const engine::Vector2& v) {
  PushFields(L, kRegistryKeys[0], {{"x", v.x}, {"y", v.y}});
}

bool Marshal<engine::Vector3>::Get(lua_State* L, int index, engine::Vector3& out) {
  engine::Vector3 v;
  // An empty table is accepted too, and gives the default-constructed vector.
  if (!ReadFields(L, index, {{"x", &v.x}, {"y", &v.y}, {"z", &v.z}})) return false;
  out = v;
  return true;
}

void Marshal<engine::Vector3>::Push(lua_State* L, const engine::Vector3& v) {
  PushFields(L, kRegistryKeys[1], {{"x", v.x}, {"y", v.y}, {"z", v.z}});
}

bool Marshal<engine::Color>::Get(lua_State* L, int index, engine::Color& out) {
  // The starting value supplies whatever the script leaves out, so {r = 1} takes its alpha from
  // the default-constructed color.
  engine::Color c;
  if (!ReadFields(L, index, {{"r", &c.r}, {"g", &c.g}, {"b", &c.b}, {"a", &c.a}})) return false;
  out = c;
  return true;
}

void Marshal<engine::Color>::Push(lua_State* L, const engine::Color& c) {
  PushFields(L, kRegistryKeys[2], {{"r", c.r}, {"g", c.g}, {"b", c.b}, {"a", c.a}});
}

void RegisterEngineValues(LuaState& state) {
  lua_State* L = state.L();
  // A failure in the chunk throws LuaError from here, before either table has been changed.
  const int count = state.DoString(kValueTypes, "=engine values");
  // Finds the first result from the top, since the caller may already have values on the stack.
  // With 2 values there and 3 results, the top is 5 and first is 5 - 3 + 1 = 3.
  const int first = lua_gettop(L) - count + 1;
  state.PushTable("engine");
  for (int i = 0; i < count; ++i) {
    // lua_setfield pops the value it stores, so the type table is copied to the top once for each
    // destination. Both places then refer to the same table, and methods a script adds to
    // engine.Vector3 also work on vectors pushed from C++.
    lua_pushvalue(L, first + i);
    lua_setfield(L, -2, kTypeNames[i]);
    lua_pushvalue(L, first + i);
    lua_setfield(L, LUA_REGISTRYINDEX, kRegistryKeys[i]);
  }
  // Drops the results and the `engine` table together, restoring the caller's stack: with first =
  // 3, the top returns to 2.
  lua_settop(L, first - 1);
}

}  // namespace tessera::lua
