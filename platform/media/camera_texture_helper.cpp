/*
 * Makes camera textures from a device list that is copied once per engine and then reused. A
 * request takes the first device that fits, sets the wanted size and rate, and leaves starting the
 * texture to the caller. Each texture made is also held in a per-engine list, so it outlives the
 * caller's pointer until it is destroyed.
 */
#include "platform/media/camera_texture_helper.h"

#include <optional>

#include "engine/core/per_engine.h"
#include "logging/game_debug.h"
#include "engine/engine.h"
#include "engine/log/engine_log.h"

namespace tessera {
namespace {

struct DevicesSlot {
  std::optional<std::vector<CameraDevice>> devices;
};

std::optional<std::vector<CameraDevice>>& Devices() { return engine::PerEngine<DevicesSlot>().devices; }

// Textures handed out, kept like every created texture until destroyed.
struct MadeSlot {
  std::vector<std::shared_ptr<CameraTexture>> made;
};

std::vector<std::shared_ptr<CameraTexture>>& Made() { return engine::PerEngine<MadeSlot>().made; }

}  // namespace

const std::vector<CameraDevice>& CameraTextureHelper::CameraDevices() {
  auto& devices = Devices();
  // An empty list is kept as well, and later CameraStandIn::Configure calls do not change this
  // copy.
  if (!devices) devices = CameraStandIn::devices();
  return *devices;
}

std::shared_ptr<CameraTexture> CameraTextureHelper::GetNewCameraTexture(int width, int height, bool onlyBackCamera,
                                                                        int fps) {
  for (const CameraDevice& device : CameraDevices()) {
    if (onlyBackCamera && device.isFrontFacing) continue;
    try {
      auto texture = std::make_shared<CameraTexture>(device.name);
      if (width > 0) texture->requestedWidth = width;
      if (height > 0) texture->requestedHeight = height;
      texture->requestedFPS = fps >= 1 ? float(fps) : 30.0f;
      // Destroyed textures are let go only here, when another one is made.
      std::erase_if(Made(), [](const auto& t) { return t->IsDestroyed(); });
      Made().push_back(texture);
      return texture;
    } catch (const std::exception& e) {
      GameDebug::LogError(engine::ExceptionTypeName(e) + ": " + e.what());
      // A failure ends the search; the remaining devices are not tried.
      return nullptr;
    }
  }
  return nullptr;
}

}  // namespace tessera
