/*
 * Lets scripts create, chain and control tweens, build sequences and change the tween settings.
 * Members common to all tweens are registered once on Tween, and Tweener and Sequence take them
 * over through their base, so Tween has to be complete first. Chainable setters return the script
 * object they were called on, and script functions are wrapped so that they can be called later as
 * tween callbacks. Names and numbers from scripts are checked or clamped before they become enum
 * values.
 */
#include "lua/engine_bindings/tween_lua.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/render/material.h"
#include "engine/runtimes/tween/sequence.h"
#include "engine/runtimes/tween/tween_manager.h"
#include "engine/runtimes/tween/tween_shortcuts.h"
#include "engine/scene/transform.h"
#include "lua/engine_bindings/engine_values_lua.h"
#include "lua/lua_binding.h"

namespace tessera::engine::tween {
namespace {

// A script function as a tween callback (shared: callbacks are copied).
Tween::Callback Callback(lua::ScriptFunction fn) {
  // Copies of the callback share one ScriptFunction, which is released with the last of them.
  return [fn = std::make_shared<lua::ScriptFunction>(std::move(fn))] { fn->Call(); };
}

// Throws on an unknown name, so neither SetEase nor the defaultEase setter changes anything in
// that case.
Ease EaseNamed(const std::string& name) {
  Ease ease;
  if (!EaseFromName(name, ease)) throw std::invalid_argument("unknown ease: " + name);
  return ease;
}

// Accepts 0 to 2, the values RegisterLoopType publishes. 3 or -1 throws here, because the cast
// alone would accept a number with no matching enumerator.
LoopType LoopTypeOf(int type) {
  if (type < 0 || type > 2) throw std::invalid_argument("unknown loop type: " + std::to_string(type));
  return static_cast<LoopType>(type);
}

// Setters hand back the same script object, so chains keep its class.
lua::Pushed Self(lua_State* L) {
  // Index 1 is the handle the method was called on. Pushing that same value, instead of binding
  // the Tween reference again, keeps a Sequence a Sequence after a setter declared on Tween.
  lua_pushvalue(L, 1);
  return {1};
}

TweenManager& Manager() { return TweenManager::Instance(); }

// The members every tween has.
using T = Tween;
// Takes the builder by reference and hands it back, so RegisterTween can go on with the statics in
// the same chain.
lua::ClassBuilder<T>& TweenMembers(lua::ClassBuilder<T>& c) {
  c.Method("SetDelay", [](T& t, float s, lua_State* L) { t.SetDelay(s); return Self(L); })
      .Method("SetLoops", [](T& t, int loops, std::optional<int> type, lua_State* L) {
        // A missing type counts as 0, which scripts know as LoopType.Restart.
        t.SetLoops(loops, LoopTypeOf(type.value_or(0)));
        return Self(L);
      })
      .Method("SetEase", [](T& t, std::string ease, lua_State* L) { t.SetEase(EaseNamed(ease)); return Self(L); })
      .Method("SetUpdate", [](T& t, bool realTime, lua_State* L) { t.SetUpdate(realTime); return Self(L); })
      .Method("SetAutoKill", [](T& t, bool autoKill, lua_State* L) { t.SetAutoKill(autoKill); return Self(L); })
      .Method("OnStart", [](T& t, lua::ScriptFunction fn, lua_State* L) { t.OnStart(Callback(std::move(fn))); return Self(L); })
      .Method("OnUpdate", [](T& t, lua::ScriptFunction fn, lua_State* L) { t.OnUpdate(Callback(std::move(fn))); return Self(L); })
      .Method("OnStepComplete",
              [](T& t, lua::ScriptFunction fn, lua_State* L) { t.OnStepComplete(Callback(std::move(fn))); return Self(L); })
      .Method("OnComplete",
              [](T& t, lua::ScriptFunction fn, lua_State* L) { t.OnComplete(Callback(std::move(fn))); return Self(L); })
      .Method("OnKill", [](T& t, lua::ScriptFunction fn, lua_State* L) { t.OnKill(Callback(std::move(fn))); return Self(L); })
      .Method("Kill", [](T& t, std::optional<bool> complete) { t.Kill(complete.value_or(false)); })
      .Method("Complete", [](T& t) { t.Complete(); })
      .Method("Pause", [](T& t) { t.Pause(); })
      .Method("Play", [](T& t) { t.Play(); })
      .Method("Restart", [](T& t) { t.Restart(); })
      .Method("IsActive", [](const T& t) { return t.IsActive(); })
      .Method("IsPlaying", [](const T& t) { return t.IsPlaying(); })
      .Method("IsComplete", [](const T& t) { return t.IsComplete(); })
      .Method("Duration", [](const T& t, std::optional<bool> loops) { return t.Duration(loops.value_or(true)); })
      .Method("Elapsed", [](const T& t) { return t.Elapsed(); })
      .Method("CompletedLoops", [](const T& t) { return t.CompletedLoops(); });
  return c;
}

void RegisterTween(lua::LuaState& state) {
  // Kept in a variable because TweenMembers takes a non-const reference, which can't bind to a
  // temporary.
  auto tween = state.Class<Tween>("engine.Tween");
  TweenMembers(tween)
      .Static("Move", [](Transform& t, Vector3 to, float s) { return Move(t, to, s); })
      .Static("LocalMove", [](Transform& t, Vector3 to, float s) { return LocalMove(t, to, s); })
      .Static("Scale", [](Transform& t, Vector3 to, float s) { return Scale(t, to, s); })
      .Static("ScaleAll", [](Transform& t, float to, float s) { return Scale(t, to, s); })
      .Static("Rotate", [](Transform& t, Vector3 to, float s) { return Rotate(t, to, s); })
      .Static("LocalRotate", [](Transform& t, Vector3 to, float s) { return LocalRotate(t, to, s); })
      .Static("Tint", [](Material& m, Color to, float s, std::optional<std::string> property) {
        // The property name is optional and comes last, unlike in Float, where it is required and
        // comes before the target value.
        return Tint(m, to, s, property.value_or("_Color"));
      })
      .Static("Fade", [](Material& m, float alpha, float s, std::optional<std::string> property) {
        return Fade(m, alpha, s, property.value_or("_Color"));
      })
      .Static("Float", [](Material& m, std::string property, float to, float s) { return Float(m, property, to, s); })
      .Static("Value",
              [](float from, float to, float s, lua::ScriptFunction fn) {
                // Shared for the same reason as in Callback, but written out here because this
                // function receives the current value as an argument.
                auto shared = std::make_shared<lua::ScriptFunction>(std::move(fn));
                return Value(from, to, s, [shared](float v) { shared->Call(v); });
              })
      .Static("Kill", [](Object* target, std::optional<bool> complete) {
        return target ? Manager().Kill(target, complete.value_or(false)) : 0;
      })
      .Static("KillAll", [](std::optional<bool> complete) { return Manager().KillAll(complete.value_or(false)); })
      .Static("IsTweening", [](Object* target) { return target && Manager().IsTweening(target); });

  // Sequences and tweeners take every engine.Tween member from the base.
  state.Class<Tweener>("engine.Tweener")
      .Base<Tween>()
      .Method("SetRelative", [](Tweener& t, std::optional<bool> relative, lua_State* L) {
        // Calling SetRelative() without an argument turns it on; only an explicit false turns it
        // off.
        t.SetRelative(relative.value_or(true));
        return Self(L);
      });

  // Registered after Tween's members, as declaring the base copies only what is there by then.
  // Child tweens arrive as shared_ptr, so the sequence can share their ownership and doesn't
  // depend on the script keeping its handles.
  state.Class<Sequence>("engine.Sequence")
      .Base<Tween>()
      .Constructor([] { return Sequence::Create(); })
      .Method("Append", [](Sequence& s, std::shared_ptr<Tween> t, lua_State* L) { s.Append(t); return Self(L); })
      .Method("Join", [](Sequence& s, std::shared_ptr<Tween> t, lua_State* L) { s.Join(t); return Self(L); })
      .Method("Insert", [](Sequence& s, float at, std::shared_ptr<Tween> t, lua_State* L) { s.Insert(at, t); return Self(L); })
      .Method("AppendInterval", [](Sequence& s, float seconds, lua_State* L) { s.AppendInterval(seconds); return Self(L); })
      .Method("AppendCallback",
              [](Sequence& s, lua::ScriptFunction fn, lua_State* L) { s.AppendCallback(Callback(std::move(fn))); return Self(L); })
      .Method("InsertCallback", [](Sequence& s, float at, lua::ScriptFunction fn, lua_State* L) {
        s.InsertCallback(at, Callback(std::move(fn)));
        return Self(L);
      });
}

// engine.TweenSettings has no instances: its members are statics.
struct TweenSettingsTable {};

// Getters read ActiveTweenSettings, while setters write to the manager's own settings.
void RegisterSettings(lua::LuaState& state) {
  state.Class<TweenSettingsTable>("engine.TweenSettings")
      .Static("Init",
              [](bool recycle, bool safeMode, int logLevel) {
                // Init takes no ease from the script, so the active default is passed on;
                // otherwise the new settings would reset it. The log level is clamped before the
                // cast: 7 becomes 3 and -2 becomes 0.
                TweenManager::Init({.recycleTweens = recycle, .safeMode = safeMode,
                                    .logLevel = static_cast<TweenLogLevel>(std::clamp(logLevel, 0, 3)),
                                    .defaultEase = ActiveTweenSettings().defaultEase});
              })
      .StaticProperty(
          "recycleTweens", [] { return ActiveTweenSettings().recycleTweens; },
          [](bool v) { Manager().settings.recycleTweens = v; })
      .StaticProperty(
          "safeMode", [] { return ActiveTweenSettings().safeMode; }, [](bool v) { Manager().settings.safeMode = v; })
      .StaticProperty(
          "logLevel", [] { return static_cast<int>(ActiveTweenSettings().logLevel); },
          [](int v) { Manager().settings.logLevel = static_cast<TweenLogLevel>(std::clamp(v, 0, 3)); })
      .StaticProperty(
          "defaultEase", [] { return std::string(EaseName(ActiveTweenSettings().defaultEase)); },
          [](std::string name) { Manager().settings.defaultEase = EaseNamed(name); });
}

// Publishes the numbers LoopTypeOf accepts, so a name's position in the array must match its
// LoopType value: Restart 0, Yoyo 1, Incremental 2. Without a global engine table it adds nothing.
void RegisterLoopType(lua_State* L) {
  lua_getglobal(L, "engine");
  if (lua_istable(L, -1)) {
    lua_createtable(L, 0, 3);
    const char* names[] = {"Restart", "Yoyo", "Incremental"};
    for (int i = 0; i < 3; ++i) {
      lua_pushinteger(L, i);
      lua_setfield(L, -2, names[i]);
    }
    lua_setfield(L, -2, "LoopType");
  }
  // Removes the value lua_getglobal pushed, table or not; the new table was already consumed by
  // lua_setfield.
  lua_pop(L, 1);
}

}  // namespace

// The loop types come last because they need the engine table, which publishing a class under
// "engine." creates if it is missing.
void RegisterTweenBindings(lua::LuaState& state) {
  RegisterTween(state);
  RegisterSettings(state);
  RegisterLoopType(state.L());
}

}  // namespace tessera::engine::tween
