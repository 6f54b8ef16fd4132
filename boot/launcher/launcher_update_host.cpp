/*
 * Fills an UpdateHost with functions that pass the update code's requests on to the platform,
 * localisation, analytics, dialog and asset services. The functions capture nothing and reach
 * their service at the moment of the call, so the host can be made before the upload and asset
 * managers exist.
 */
#include "boot/launcher/launcher_update_host.h"

#include "assets/asset_manager.h"
#include "boot/launcher/built_in_dialogue_view_controller.h"
#include "engine/engine.h"
#include "platform/cloud/upload_data_manager.h"
#include "platform/media/talking_data.h"
#include "platform/platform_api.h"
#include "platform/sp_sdk.h"
#include "ui/lan_manager.h"
#include "update/game_version.h"

namespace tessera {

UpdateHost MakeLauncherUpdateHost() {
  UpdateHost host;
  host.localise = [](std::string_view text) { return LanManager::GetStringLan(text); };
  host.reportStep = [](std::string_view category, std::string_view step) { TalkingData::OnEventStep(category, step); };
  host.networkType = [] { return PlatformAPI::getNetworkType(); };
  host.isMobile = [] { return engine::Engine::Current().application().isMobilePlatform(); };
  host.availableStorageKiB = [] { return PlatformAPI::getExternalStorageAvailable(); };
  host.showDialog = [](const std::string& message, UpdateHost::Handler ok, UpdateHost::Handler cancel,
                       DialogPivot pivot, const std::string& okLabel, const std::string& cancelLabel) {
    BuiltInDialogueViewController::OpenView(message, std::move(ok), std::move(cancel), pivot, okLabel, cancelLabel);
  };
  host.patchSize = [](int64_t bytes) {
    // Without an upload manager the size is dropped, not kept for one created later.
    if (auto* upload = UploadDataManager::Instance()) upload->patchSize = bytes;
  };
  host.enqueueBundle = [](const std::string& bundleName, int priority) {
    // A bundle requested while there is no asset manager is not queued anywhere.
    if (auto* assets = AssetManager::Instance()) assets->EnqueueBundle(bundleName, priority);
  };
  host.buildIdentity = [] {
    // An id the SDK does not supply becomes an empty string, so callers need not handle an absent
    // one.
    return BuildIdentity{SPSDK::GetChannelId().value_or(""), SPSDK::GetSubChannelId().value_or(""),
                         SPSDK::GetGameType().value_or(""), GameVersion::packageSvnVersion()};
  };
  host.deviceId = [] { return PlatformAPI::GetDeviceUID(); };
  return host;
}

}  // namespace tessera
