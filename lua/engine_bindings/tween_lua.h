#pragma once
// The tweening library for scripts, in the `engine` table:
//   engine.Tween     a playing tween: SetDelay, SetLoops(loops[, loopType]),
//                    SetEase(name), SetUpdate(realTime), SetAutoKill,
//                    OnStart/OnUpdate/OnStepComplete/OnComplete/OnKill(fn),
//                    Kill([complete]), Complete, Pause, Play, Restart,
//                    IsActive, IsPlaying, IsComplete, Duration([withLoops]),
//                    Elapsed, CompletedLoops. Setters return the tween.
//                    Shortcuts: Tween.Move/LocalMove/Scale/Rotate/LocalRotate
//                    (transform, Vector3, seconds), Tween.ScaleAll(transform,
//                    number, seconds), Tween.Tint(material, Color, seconds[,
//                    property]), Tween.Fade(material, alpha, seconds[,
//                    property]), Tween.Float(material, property, to, seconds),
//                    Tween.Value(from, to, seconds, fn); Tween.Kill(object[,
//                    complete]) → count, Tween.KillAll([complete]),
//                    Tween.IsTweening(object).
//   engine.Tweener   a tween of one value (what the shortcuts return): SetRelative.
//   engine.Sequence  New(), Append, Join, Insert(at, tween), AppendInterval,
//                    AppendCallback(fn), InsertCallback(at, fn), and every
//                    engine.Tween member.
//   engine.TweenSettings  Init(recycleTweens, safeMode, logLevel) and the
//                    read-write statics recycleTweens, safeMode, logLevel,
//                    defaultEase (an ease name).
//   engine.LoopType  Restart = 0, Yoyo = 1, Incremental = 2.
// Eases are named as in ease.h ("Linear", "OutQuad", ...); an unknown name
// is a Lua error. Script callbacks are released when their tween is
// killed. Register after the engine bindings.

#include "lua/lua_state.h"

namespace tessera::engine::tween {

void RegisterTweenBindings(lua::LuaState& state);

}  // namespace tessera::engine::tween
