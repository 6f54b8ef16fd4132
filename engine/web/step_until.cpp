/*
 * Steps the engine frame by frame until the condition holds, testing it before the first frame and
 * after each one.
 */
#include "engine/web/step_until.h"

#include <chrono>

#include "engine/web/web_transport.h"

namespace tessera::engine {

bool StepUntil(Engine& engine, const std::function<bool()>& done, float frameSeconds, long maxFrames) {
  for (long frame = 0; !done(); ++frame) {
    if (frame >= maxFrames) return false;
    // Taken before the step, so transport activity during the frame is not missed by the wait
    // below.
    uint64_t seen = WebTransport::ActivityCount();
    engine.Step(frameSeconds);
    if (done()) return true;
    if (WebTransport::InFlight() > 0 && engine.mainThread().Pending() == 0) {
      WebTransport::WaitForActivity(seen, std::chrono::milliseconds(50));
    }
  }
  return true;
}

}  // namespace tessera::engine
