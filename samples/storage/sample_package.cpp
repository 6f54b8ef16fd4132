/*
 * Makes random account credentials and turns a run's service details into a JSON fragment for a
 * larger settings file. The two operations are independent and keep no state between calls. The
 * fragment is first built as a whole JSON document, so the writer does the escaping, and is then
 * cut down to its members.
 */
#include "samples/storage/sample_package.h"

#include <openssl/rand.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <stdexcept>

namespace tessera::samples {

namespace fs = std::filesystem;

namespace {

std::string RandomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) {
    throw std::runtime_error("no random source for the sample account");
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  // Each byte gives two digits, high half first: 0xa7 becomes "a7", so 8 bytes make 16 digits.
  // Unsigned bytes keep the shifted index within 0 to 15.
  for (unsigned char c : raw) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

rapidjson::Value Text(const std::string& s, rapidjson::Document::AllocatorType& a) {
  return rapidjson::Value(s.c_str(), static_cast<rapidjson::SizeType>(s.size()), a);
}

}  // namespace

SampleCloudAccount SamplePackage::NewAccount(const std::string& bucket) {
  return {"sample-" + RandomHex(8), RandomHex(20), bucket};
}

std::string SamplePackage::SettingsMembers(const SampleServices& services) {
  rapidjson::Document settings(rapidjson::kObjectType);
  auto& a = settings.GetAllocator();
  rapidjson::Value cloud(rapidjson::kObjectType);
  cloud.AddMember("cloudAccessKey", Text(services.cloud.accessKey, a), a);
  cloud.AddMember("cloudSecretKey", Text(services.cloud.secretKey, a), a);
  cloud.AddMember("cloudBucket", Text(services.cloud.bucket, a), a);
  cloud.AddMember("cloudDownloadDomain", Text(services.downloadDomain, a), a);
  cloud.AddMember("cloudUploadUrl", Text(services.uploadUrl, a), a);
  settings.AddMember("services", std::move(cloud), a);
  if (!services.microphoneWav.empty()) {
    rapidjson::Value desktop(rapidjson::kObjectType);
    // Made absolute against this process's working directory, so the path still holds for a reader
    // started elsewhere.
    desktop.AddMember("microphoneWav", Text(fs::absolute(services.microphoneWav).string(), a), a);
    settings.AddMember("desktop", std::move(desktop), a);
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  settings.Accept(writer);
  // Without the object's braces.
  std::string text(buffer.GetString(), buffer.GetSize());
  // The writer adds no whitespace, so the braces are exactly the first and last characters.
  return text.substr(1, text.size() - 2);
}

}  // namespace tessera::samples
