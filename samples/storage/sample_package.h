#pragma once
// SamplePackage: the local services of one run of the sample game in the
// build settings of its package ("GameSettingDataV2"): the cloud storage
// account of the storage stand-in ("services") and the WAV file that stands
// in for the microphone ("desktop").
//
// The account is made fresh for each run (NewAccount), so no key of the
// sample is a literal anywhere; the package built with it is the run's own.

#include <filesystem>
#include <string>

namespace tessera::samples {

struct SampleCloudAccount {
  std::string accessKey;
  std::string secretKey;
  std::string bucket;
};

struct SampleServices {
  SampleCloudAccount cloud;
  std::string downloadDomain;  // "127.0.0.1:PORT"
  std::string uploadUrl;       // "http://127.0.0.1:PORT/"
  std::filesystem::path microphoneWav;
};

class SamplePackage {
 public:
  // A random account (access key and secret key from the system's random source).
  static SampleCloudAccount NewAccount(const std::string& bucket = "sample-voice");

  // The build settings members of the services, as JSON members without the
  // surrounding braces ("services": {...}, "desktop": {...}), to be joined
  // to the other members of the package's settings file.
  static std::string SettingsMembers(const SampleServices& services);
};

}  // namespace tessera::samples
