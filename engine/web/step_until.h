#pragma once
// Driving frames by hand until something is true, for tests and the
// headless player: each pass runs one frame of `frameSeconds`; while web
// transfers are in flight and the condition is still false it then waits
// for transport activity (bytes or an ended transfer) instead of spinning.
//
//   ASSERT_TRUE(StepUntil(engine, [&] { return request->isDone(); }));
//
// Engine time advances by `frameSeconds` per pass whatever real time
// passes, so engine-clock time-outs stay under the caller's control.
// `limit` bounds the real time spent; false when the condition never held.

#include <chrono>
#include <functional>

#include "engine/engine.h"

namespace tessera::engine {

bool StepUntil(Engine& engine, const std::function<bool()>& done, float frameSeconds = 0.02f,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace tessera::engine
