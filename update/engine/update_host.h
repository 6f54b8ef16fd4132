#pragma once
// UpdateHost: what the update engine needs from the rest of the client and
// does not own: the localisation lookup, analytics steps, the device's
// network and storage facts, the built-in dialog, the upload service's
// patch size, the asset manager's load queue and the engine's download
// cache. The launcher fills it with the real services; tests fill it with
// their own answers. Every member is optional: a missing one answers the
// neutral value noted beside it. Main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "update/static_config.h"

namespace tessera {

// Text alignment of a dialog message.
enum class DialogPivot : int { Left = 3, Center = 4 };

struct UpdateHost {
  using Handler = std::function<void()>;

  // The translation of a user-visible text (the Chinese text is the key); identity when missing.
  std::function<std::string(std::string_view text)> localise;
  // An analytics step (category, step); nothing when missing.
  std::function<void(std::string_view category, std::string_view step)> reportStep;
  // The device's network type ("WIFI", "4G", "NONE"); nullopt when unknown or missing.
  std::function<std::optional<std::string>()> networkType;
  // True on phones: downloads check the free space first. False when missing.
  std::function<bool()> isMobile;
  // Free external storage in KiB (phones). 0 when missing.
  std::function<int64_t()> availableStorageKiB;
  // The built-in dialog: `message` with the first button `okLabel`, and the
  // second button `cancelLabel` only when `cancel` is set. Pressing a
  // button closes the dialog, then calls its handler. When missing, the
  // first button is taken at once.
  std::function<void(const std::string& message, Handler ok, Handler cancel, DialogPivot pivot,
                     const std::string& okLabel, const std::string& cancelLabel)>
      showDialog;
  // The size of the resource patch for the upload service.
  std::function<void(int64_t bytes)> patchSize;
  // Puts a bundle whose deferred files have arrived into the asset loader's queue.
  std::function<void(const std::string& bundleName, int priority)> enqueueBundle;
  // Clears the engine's download cache; true when it was cleared. False when missing.
  std::function<bool()> clearCache;
  // Who this build is, for the blacklist of the static configuration.
  std::function<BuildIdentity()> buildIdentity;
  // The device's own id, for the bucket of a staged rollout; empty when the
  // platform has none (the engine then keeps an id of its own).
  std::function<std::string()> deviceId;

  // The helpers the engine calls (each falls back as described above).
  std::string Localise(std::string_view text) const { return localise ? localise(text) : std::string(text); }
  void Step(std::string_view category, std::string_view step) const {
    if (reportStep) reportStep(category, step);
  }
  std::optional<std::string> NetworkType() const { return networkType ? networkType() : std::nullopt; }
  bool IsWifi() const { return NetworkType() == "WIFI"; }
  bool IsMobile() const { return isMobile && isMobile(); }
  int64_t AvailableStorageKiB() const { return availableStorageKiB ? availableStorageKiB() : 0; }
  void Dialog(const std::string& message, Handler ok, Handler cancel, DialogPivot pivot, const std::string& okLabel,
              const std::string& cancelLabel) const;
};

}  // namespace tessera
