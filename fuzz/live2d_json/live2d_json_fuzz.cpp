// Feeds arbitrary bytes to the Live2D readers: as a model (updated with
// every parameter moved, every drawable's points read) and as a motion
// (every curve evaluated across and beyond its duration, and played on the
// sample-shaped model below).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "engine/runtimes/live2d/live2d_model.h"
#include "engine/runtimes/live2d/live2d_motion.h"

namespace {

using namespace tessera::engine::live2d;

void Check(bool condition) {
  if (!condition) std::abort();
}

std::span<const uint8_t> Text(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

constexpr std::string_view kModel = R"({"Canvas": {"Width": 100, "Height": 100},
  "Parameters": [{"Id": "A", "Min": -1, "Max": 1}],
  "Drawables": [{"Id": "D", "Points": [0, 0, 10, 10], "Deformers": [{"Parameter": "A", "Points": [1, 1, 1, 1]}]}]})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (auto model = Live2DModel::Load(bytes)) {
    Live2DModel& m = *model.value();
    Check(m.GetCanvasWidth() > 0 && m.GetCanvasHeight() > 0);
    for (const auto& p : m.parameters()) m.SetParamFloat(p.id, p.max);
    m.Update();
    for (int i = 0; i < m.GetDrawableCount(); ++i) Check(m.GetTransformedPoints(i).size() % 2 == 0);
    m.Draw();
  } else {
    Check(!model.error().empty());
  }
  auto motion = Live2DMotion::Load(bytes);
  if (!motion) {
    Check(!motion.error().empty());
    return 0;
  }
  const Live2DMotion& mo = *motion.value();
  Check(std::isfinite(mo.duration()) && mo.duration() >= 0);
  for (const auto& curve : mo.curves()) {
    for (float t : {-1.0f, 0.0f, mo.duration() * 0.25f, mo.duration(), mo.duration() * 2 + 1}) curve.Evaluate(t);
  }
  auto target = Live2DModel::Load(Text(kModel));
  Check(target.ok());
  MotionQueueManager queue;
  queue.StartMotion(motion.value());
  for (int frame = 0; frame < 4; ++frame) queue.UpdateParam(*target.value(), 0.25f);
  target.value()->Update();
  return 0;
}
