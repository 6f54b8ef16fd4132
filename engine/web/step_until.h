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
// `maxFrames` bounds the frames run, never the real time they take, so a
// slow or crowded machine only takes longer; false when the condition
// never held.

#include <functional>

#include "engine/engine.h"

namespace tessera::engine {

inline constexpr long kStepUntilFrames = 200'000;

bool StepUntil(Engine& engine, const std::function<bool()>& done, float frameSeconds = 0.02f,
               long maxFrames = kStepUntilFrames);

}  // namespace tessera::engine
