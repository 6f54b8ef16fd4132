#pragma once
// SamplePackage: the installed package the sample game runs from. Staging
// copies the package folder and writes its build settings file
// "GameSettingDataV2" with the local services of this run merged in: the
// cloud storage account of the storage stand-in ("services") and the WAV
// file that stands in for the microphone ("desktop"). Every other member of
// an existing settings file is kept.
//
// The account is made fresh for each run (NewAccount), so no key of the
// sample is a literal anywhere; the staged folder is the run's own.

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
  // A random account (access and secret key from the system's random source).
  static SampleCloudAccount NewAccount(const std::string& bucket = "sample-voice");

  // Copies `source` (may be missing: an empty package) to `staged`,
  // replacing what was there, and writes the settings file. False with the
  // reason in `error`, for example when the source's settings are not JSON.
  static bool Stage(const std::filesystem::path& source, const std::filesystem::path& staged,
                    const SampleServices& services, std::string& error);
};

}  // namespace tessera::samples
