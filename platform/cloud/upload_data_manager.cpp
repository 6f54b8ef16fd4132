/*
 * Builds the start-up statistics records and keeps just the latest in memory. Each upload method
 * lists its own fields and passes them to Finish, which appends the device's common fields and
 * replaces the last record. A static slot refers to the single component, which CreateInstance
 * fills and Instance reads.
 */
#include "platform/cloud/upload_data_manager.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/utsname.h>

#include <chrono>
#include <ctime>
#include <fstream>

#include "engine/engine.h"
#include "engine/scene/scene_object.h"
#include "logging/game_debug.h"
#include "platform/platform_api.h"
#include "platform/sp_sdk.h"
#include "timing/script_clock.h"

namespace tessera {
namespace {

engine::Ref<UploadDataManager>& Slot() {
  static engine::Ref<UploadDataManager> instance;
  return instance;
}

// Writes a missing value as the text "null", so the field keeps its place in the record.
std::string OrNull(const std::optional<std::string>& value) { return value ? *value : "null"; }

// The first IPv4 address of an interface that is up and not loopback.
std::string LocalAddress() {
  ifaddrs* list = nullptr;
  // A failed query gives an empty text, whereas a list without a suitable address ends in
  // 127.0.0.1.
  if (getifaddrs(&list) != 0) return "";
  std::string found;
  for (ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
    // An interface may have no address at all, so the null test comes first; the family test must
    // precede the cast to sockaddr_in.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    if (std::string_view(text) != "127.0.0.1") found = text;
  }
  // The text was copied into the string, so the list can go before the result is returned.
  freeifaddrs(list);
  return found.empty() ? "127.0.0.1" : found;
}

std::string MachineId() {
  std::ifstream in("/etc/machine-id");
  std::string id;
  // If the file cannot be opened, this reads nothing and the id stays empty.
  std::getline(in, id);
  return id;
}

std::string Platform() {
  switch (engine::Engine::Current().application().platform()) {
    case engine::RuntimePlatform::Android: return "1";
    case engine::RuntimePlatform::IPhonePlayer: return "2";
    default: return "3";
  }
}

}  // namespace

UploadDataManager* UploadDataManager::Instance() { return Slot().get(); }

UploadDataManager* UploadDataManager::CreateInstance() {
  if (UploadDataManager* live = Slot().get()) {
    GameDebug::LogError("UploadDataManager.Instance already exist");
    return live;
  }
  // A scene object needs a running engine, so without one the caller gets null and the slot stays
  // as it was.
  if (!engine::Engine::TryCurrent()) return nullptr;
  auto* object = engine::SceneObject::Create(std::string(kName));
  object->DontDestroyOnLoad();
  auto* made = object->AddComponent<UploadDataManager>();
  Slot() = made;
  return made;
}

std::string UploadDataManager::LocalTicks() { return std::to_string(ScriptClock::GetTicks()); }

void UploadDataManager::StartGameUpload(std::string_view version) {
  Finish({{"logname", "StartGame"},
          {"time", LocalTicks()},
          {"version", std::string(version)},
          {"device_id", SPSDK::GetDeviceId()}});
}

void UploadDataManager::StartUpdateUpload(std::string_view versionBefore, std::string_view versionAfter) {
  // Zeroed at the start so that bytes from an earlier update do not end up in this one's end
  // record.
  patchSize = 0;
  Finish({{"logname", "UpdateGameStart"},
          {"net", OrNull(PlatformAPI::getNetworkType())},
          {"version_before", std::string(versionBefore)},
          {"version_after", std::string(versionAfter)}});
}

void UploadDataManager::EndUpdateUpload(std::string_view versionBefore, std::string_view versionAfter) {
  // The size is cut to whole units of 1024 bytes: 1536 becomes "1kb" and 1023 becomes "0kb".
  Finish({{"logname", "UpdateGameEnd"},
          {"net", OrNull(PlatformAPI::getNetworkType())},
          {"version_before", std::string(versionBefore)},
          {"version_after", std::string(versionAfter)},
          {"update_package", std::to_string(patchSize / 1024) + "kb"}});
}

void UploadDataManager::Finish(Record record) {
  // Cleared first, so the system fields are empty texts if uname fails.
  utsname system{};
  uname(&system);
  std::optional<std::string> channel = SPSDK::GetChannelId();
  record.emplace_back("content", "json");
  record.emplace_back("ip", LocalAddress());
  record.emplace_back("device_model", system.machine);
  record.emplace_back("udid", MachineId());
  record.emplace_back("os", std::string(system.sysname) + " " + system.release);
  record.emplace_back("app_channel", OrNull(channel));
  // The sub-channel is asked for only when there is a channel; otherwise both fields are "null".
  record.emplace_back("sub_channel", channel ? OrNull(SPSDK::GetSubChannelId()) : "null");
  record.emplace_back("plat", Platform());
  lastRecord_ = std::move(record);  // assembled; no destination is configured
}

}  // namespace tessera
