#pragma once
// UploadDataManager: the client statistics records of start-up (game
// started, resource update started and ended). Each record is assembled
// with the device's common fields and then dropped: no destination is
// configured, nothing is sent or stored. The last record stays readable
// for inspection.
//
// A component on its own scene object "UploadDataManager", kept across
// scenes. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/scene/component.h"

namespace tessera {

class UploadDataManager : public engine::Component {
 public:
  static constexpr std::string_view kName = "UploadDataManager";
  using Record = std::vector<std::pair<std::string, std::string>>;

  static UploadDataManager* Instance();
  // Makes the object; when one exists logs "UploadDataManager.Instance
  // already exist" as an engine error and does nothing else.
  static UploadDataManager* CreateInstance();

  // After the update check, with the local resource version (or "null").
  void StartGameUpload(std::string_view version);
  // When a resource update starts (patchSize back to 0) and when it has ended.
  void StartUpdateUpload(std::string_view versionBefore, std::string_view versionAfter);
  void EndUpdateUpload(std::string_view versionBefore, std::string_view versionAfter);

  // Bytes of the current resource patch (set by the update engine).
  int64_t patchSize = 0;

  // The last record assembled, fields in order.
  const Record& lastRecord() const { return lastRecord_; }

  // The local time as 100-nanosecond ticks since 0001-01-01, in decimal.
  static std::string LocalTicks();

 private:
  void Finish(Record record);
  Record lastRecord_;
};

}  // namespace tessera
