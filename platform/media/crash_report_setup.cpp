/*
 * Records the crash-report start as one text with the sub-channel, writing only whether the
 * application key is set, so the key itself stays out of the record.
 */
#include "platform/media/crash_report_setup.h"

#include <string>

#include "platform/media/sdk_calls.h"
#include "update/game_config.h"
#include "update/game_setting.h"

namespace tessera {

void CrashReportSetup::Start() {
  SdkCalls::Record(std::string("Crasheye.Init(appKey=") + (GameConfig::CrashReportAppKey().empty() ? "unset" : "set") +
                   ", channel=" + GameSetting::subChannel + ")");
}

}  // namespace tessera
