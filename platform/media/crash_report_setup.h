#pragma once
// The start of crash reporting (the launcher's first service): the
// crash-report service starts with the channel id GameSetting::subChannel
// and the application key (a setting: GameConfig::CrashReportAppKey). The
// desktop has no crash-report SDK; the start is recorded (SdkCalls), and
// the crash-report bridge (logging/crasheye.h) records what follows.

namespace tessera {

class CrashReportSetup {
 public:
  static void Start();
};

}  // namespace tessera
