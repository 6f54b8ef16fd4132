/*
 * Plays still pictures as if they came from a camera. A device is looked up by name in the
 * configured list, or in the desktop settings when none was configured, and Play() decodes its
 * pictures into memory. Refresh() then picks a frame from the time elapsed since Play() and
 * uploads it only when it differs from the one shown. Nothing advances by itself: without calls to
 * Refresh() the texture keeps its last picture.
 */
#include "platform/media/camera_texture.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "engine/core/per_engine.h"
#include "engine/engine.h"
#include "io/file_helper.h"
#include "platform/media/photo_codec.h"

namespace tessera {
namespace {

struct ConfiguredSlot {
  std::optional<std::vector<CameraStandInDevice>> devices;
};

std::optional<std::vector<CameraStandInDevice>>& Configured() { return engine::PerEngine<ConfiguredSlot>().devices; }

// An engaged but empty configured list still replaces the settings, which leaves no cameras at
// all.
const std::vector<CameraStandInDevice>& Devices() {
  const auto& configured = Configured();
  return configured ? *configured : DesktopDevices::settings().cameras;
}

std::vector<std::filesystem::path> Pictures(const std::filesystem::path& source) {
  std::error_code ec;
  // A path that is not a directory, even one that does not exist, is returned as the single entry;
  // Play() skips it if it cannot be read.
  if (!std::filesystem::is_directory(source, ec)) return {source};
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(source, ec)) {
    if (entry.is_regular_file(ec)) files.push_back(entry.path());
  }
  // Directory iteration has no defined order, so sorting fixes the playing order.
  std::sort(files.begin(), files.end());
  return files;
}

double Now() {
  engine::Engine* engine = engine::Engine::TryCurrent();
  return engine ? engine->time().realtimeSinceStartup() : 0.0;
}

}  // namespace

void CameraStandIn::Configure(std::vector<CameraStandInDevice> devices) { Configured() = std::move(devices); }

std::vector<CameraDevice> CameraStandIn::devices() {
  std::vector<CameraDevice> list;
  for (const auto& d : Devices()) list.push_back({d.name, d.isFrontFacing});
  return list;
}

// The pointer refers into the current device list, so it must not be kept across Configure().
const CameraStandInDevice* CameraStandIn::Find(const std::string& name) {
  for (const auto& d : Devices()) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

CameraTexture::CameraTexture(std::string deviceName) : deviceName_(std::move(deviceName)) {
  if (!CameraStandIn::Find(deviceName_)) throw std::invalid_argument("Cannot find camera device " + deviceName_);
  set_name(deviceName_);
}

void CameraTexture::Play() {
  if (playing_) return;
  const CameraStandInDevice* device = CameraStandIn::Find(deviceName_);
  if (!device) throw std::runtime_error("Cannot find camera device " + deviceName_);
  frames_.clear();
  for (const auto& file : Pictures(device->source)) {
    auto bytes = FileHelper::ReadAllBytes(file);
    if (!bytes) continue;
    engine::ImageResult picture = PhotoCodec::Decode(*bytes);
    if (!picture.ok()) continue;  // not a picture: skipped
    engine::DecodedImage image = std::move(picture.image);
    // Scaling needs both sides; with only a width or only a height requested, the pictures keep
    // their own size.
    if (requestedWidth > 0 && requestedHeight > 0 &&
        (image.width != requestedWidth || image.height != requestedHeight))
      image = engine::ResizeImage(image, requestedWidth, requestedHeight);
    frames_.push_back(std::move(image));
  }
  if (frames_.empty()) throw std::runtime_error("Camera " + deviceName_ + " has no pictures in " + device->source);
  playing_ = true;
  startTime_ = Now();
  // No frame has index -1, so the Refresh() below uploads the first picture even after a restart.
  shown_ = -1;
  Refresh();
}

void CameraTexture::Stop() { playing_ = false; }

bool CameraTexture::Refresh() {
  if (!playing_ || frames_.empty()) return false;
  const double fps = requestedFPS >= 1 ? requestedFPS : 30;
  // Whole frames elapsed, wrapped to the number of pictures: 0.15 s at 30 fps is 4.5, cut to 4,
  // and with 3 pictures 4 % 3 shows frame 1.
  const int frame = int(int64_t((Now() - startTime_) * fps) % int64_t(frames_.size()));
  if (frame == shown_) return false;
  shown_ = frame;
  Assign(frames_[size_t(frame)]);
  Apply();
  return true;
}

}  // namespace tessera
