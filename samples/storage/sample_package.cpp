#include "samples/storage/sample_package.h"

#include <openssl/rand.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tessera::samples {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSettingsFile = "GameSettingDataV2";

std::string RandomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) {
    throw std::runtime_error("no random source for the sample account");
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : raw) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// Sets `object[name]` to `value`, replacing an existing member.
void Put(rapidjson::Value& object, const char* name, rapidjson::Value value, rapidjson::Document::AllocatorType& a) {
  if (object.HasMember(name)) {
    object[name] = std::move(value);
  } else {
    object.AddMember(rapidjson::Value(name, a), std::move(value), a);
  }
}

rapidjson::Value& ObjectMember(rapidjson::Value& object, const char* name, rapidjson::Document::AllocatorType& a) {
  if (!object.HasMember(name) || !object[name].IsObject()) Put(object, name, rapidjson::Value(rapidjson::kObjectType), a);
  return object[name];
}

rapidjson::Value Text(const std::string& s, rapidjson::Document::AllocatorType& a) {
  return rapidjson::Value(s.c_str(), static_cast<rapidjson::SizeType>(s.size()), a);
}

}  // namespace

SampleCloudAccount SamplePackage::NewAccount(const std::string& bucket) {
  return {"sample-" + RandomHex(8), RandomHex(20), bucket};
}

bool SamplePackage::Stage(const fs::path& source, const fs::path& staged, const SampleServices& services,
                          std::string& error) {
  std::error_code ec;
  fs::remove_all(staged, ec);
  fs::create_directories(staged, ec);
  if (ec) {
    error = "cannot create " + staged.string() + ": " + ec.message();
    return false;
  }
  if (fs::is_directory(source)) {
    fs::copy(source, staged, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
      error = "cannot copy the package " + source.string() + ": " + ec.message();
      return false;
    }
  }

  rapidjson::Document settings(rapidjson::kObjectType);
  const fs::path file = staged / kSettingsFile;
  if (fs::exists(file)) {
    std::ifstream in(file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    settings.Parse(text.c_str(), text.size());
    if (settings.HasParseError() || !settings.IsObject()) {
      error = file.string() + " is not a JSON object";
      return false;
    }
  }
  auto& a = settings.GetAllocator();
  rapidjson::Value& cloud = ObjectMember(settings, "services", a);
  Put(cloud, "cloudAccessKey", Text(services.cloud.accessKey, a), a);
  Put(cloud, "cloudSecretKey", Text(services.cloud.secretKey, a), a);
  Put(cloud, "cloudBucket", Text(services.cloud.bucket, a), a);
  Put(cloud, "cloudDownloadDomain", Text(services.downloadDomain, a), a);
  Put(cloud, "cloudUploadUrl", Text(services.uploadUrl, a), a);
  if (!services.microphoneWav.empty()) {
    rapidjson::Value& desktop = ObjectMember(settings, "desktop", a);
    Put(desktop, "microphoneWav", Text(fs::absolute(services.microphoneWav).string(), a), a);
  }

  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
  settings.Accept(writer);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(buffer.GetString(), static_cast<std::streamsize>(buffer.GetSize()));
  out.close();
  if (!out) {
    error = "cannot write " + file.string();
    return false;
  }
  return true;
}

}  // namespace tessera::samples
