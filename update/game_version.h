#pragma once
// GameVersion: the version numbers shown to the user, written into crash
// reports and compared during updates. Static, main thread only.

#include <string>

namespace tessera {

class GameVersion {
 public:
  static constexpr int frameworkVersion = 1;  // built into the client
  static constexpr int dllVersion = 21;       // built into the client
  // Version and svnVersion of the current resource configuration, set when
  // the update check finishes; 0 before.
  static inline int resVersion = 0;
  static inline int svnVersion = 0;

  // The package's numbers, from the build settings (0 without them).
  static int packageDllVersion();
  static int packageResVersion();
  static int packageSvnVersion();

  // "{frameworkVersion}.{dllVersion}.{resVersion}"
  static std::string FullVersion();
  // "{frameworkVersion}.{packageDllVersion}.{packageResVersion}"
  static std::string PackageFullVersion();

  static void Reset();
};

}  // namespace tessera
