/*
 * Runs an HTTP server on a loopback port that verifies signed uploads and downloads and keeps
 * accepted files in a map. Both handlers follow the same path: split the token, check the
 * signature, check the deadline, and only then touch the files under the mutex. Refusals are
 * counted in atomics, so tests can read them while the server runs. The clock offset shifts the
 * time that deadlines are compared with, which lets a test expire a token without waiting.
 */
#include "platform/cloud/stand_in/storage_stand_in.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <rapidjson/document.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace tessera::cloud_test {
namespace {

// URL-safe Base64 decoding, written apart from the client's encoder so a
// fault on either side shows.
std::optional<std::string> DecodeUrlSafe(std::string text) {
  for (char& c : text) {
    // The standard alphabet is refused, so a client that forgets the URL-safe mapping fails here.
    if (c == '+' || c == '/') return std::nullopt;
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes, so they are cut off afterwards. For "-_8=" it
  // returns 3, one '=' is subtracted, and the two bytes fb ff remain.
  size_t pad = text.empty() ? 0 : (text.back() == '=') + (text.size() > 1 && text[text.size() - 2] == '=');
  out.resize(size_t(n) - pad);
  return out;
}

bool SignatureMatches(const std::string& secretKey, const std::string& data, const std::string& encodedSign) {
  auto sign = DecodeUrlSafe(encodedSign);
  if (!sign) return false;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), secretKey.data(), int(secretKey.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), mac, &length);
  // The length is compared first, because CRYPTO_memcmp reads `length` bytes from both sides.
  return sign->size() == length && CRYPTO_memcmp(sign->data(), mac, length) == 0;
}

// SHA-1 of the content as 40 lowercase hex digits, high half of each byte first: 0x3f gives "3f".
std::string Etag(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
  std::string hex;
  for (unsigned i = 0; i < length; ++i) hex += "0123456789abcdef"[digest[i] >> 4], hex += "0123456789abcdef"[digest[i] & 15];
  return hex;
}

}  // namespace

// Shared by the server's threads and the test's. `options` and `port` are set before the server
// thread starts and only read after that; `files` needs the mutex; the counters and the clock
// offset are atomic.
struct StorageStandIn::Impl {
  Options options;
  httplib::Server server;
  int port = 0;
  std::thread thread;
  mutable std::mutex mutex;
  std::map<std::string, StoredFile> files;
  std::atomic<int64_t> clockOffset{0};
  std::atomic<int> refused{0};
  std::atomic<int> lastRefusal{0};

  int64_t Now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
               .count() +
           clockOffset.load();
  }

  // Returns void so that a handler can refuse and leave in a single return statement. The error
  // text goes into the JSON unescaped, so it must not contain quotes or backslashes.
  void Refuse(httplib::Response& res, int status, const std::string& error) {
    ++refused;
    lastRefusal = status;
    res.status = status;
    res.set_content("{\"error\":\"" + error + "\"}", "application/json");
  }

  void Upload(const httplib::Request& req, httplib::Response& res) {
    if (!req.has_file("token") || !req.has_file("file")) return Refuse(res, 400, "invalid multipart format");
    std::string token = req.get_file_value("token").content;
    auto first = token.find(':');
    // When the first colon is missing, the search starts at npos and finds nothing, so `second` is
    // npos as well.
    auto second = token.find(':', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) return Refuse(res, 401, "bad token");
    std::string accessKey = token.substr(0, first);
    // For "AK:sign:policy" the colons are at 2 and 7, so this takes 4 characters from position 3:
    // "sign".
    std::string sign = token.substr(first + 1, second - first - 1);
    std::string encodedPolicy = token.substr(second + 1);
    // The signature covers the policy in its encoded form, so it is checked before anything in the
    // policy is decoded or parsed.
    if (accessKey != options.accessKey || !SignatureMatches(options.secretKey, encodedPolicy, sign))
      return Refuse(res, 401, "bad token");
    auto policyText = DecodeUrlSafe(encodedPolicy);
    rapidjson::Document policy;
    // The order matters: the text must decode before it is parsed, and each member must exist
    // before its type is asked for, since RapidJSON asserts on a missing member.
    if (!policyText || policy.Parse(policyText->c_str()).HasParseError() || !policy.IsObject() ||
        !policy.HasMember("scope") || !policy["scope"].IsString() || !policy.HasMember("deadline") ||
        !policy["deadline"].IsInt64())
      return Refuse(res, 401, "bad token");
    // A deadline equal to the current second is still accepted.
    if (policy["deadline"].GetInt64() < Now()) return Refuse(res, 401, "expired token");

    std::string scope = policy["scope"].GetString();
    auto colon = scope.find(':');
    // Split at the first colon only, so a key may contain colons itself. "voice:chat/42.amr" gives
    // the bucket "voice" and the key "chat/42.amr"; a scope without a colon is all bucket and
    // leaves `scopeKey` empty.
    std::string bucket = scope.substr(0, colon);
    std::optional<std::string> scopeKey;
    if (colon != std::string::npos) scopeKey = scope.substr(colon + 1);
    if (bucket != options.bucket) return Refuse(res, 631, "no such bucket");
    // A form without a key field falls back to the key in the scope. A key field that is present
    // but empty doesn't fall back and is refused below.
    std::string key = req.has_file("key") ? req.get_file_value("key").content : scopeKey.value_or("");
    if (key.empty()) return Refuse(res, 400, "no key");
    if (scopeKey && *scopeKey != key) return Refuse(res, 403, "key doesn't match with scope");

    const auto& file = req.get_file_value("file");
    // Held from the lookup to the write, so two uploads of the same new key can't both find it
    // free.
    std::lock_guard lock(mutex);
    auto existing = files.find(key);
    if (existing != files.end() && !scopeKey) return Refuse(res, 614, "file exists");
    // Creates the entry on the first upload, with `uploads` at 0 before the increment.
    StoredFile& stored = files[key];
    stored.bytes = file.content;
    stored.mimeType = file.content_type.empty() ? "application/octet-stream" : file.content_type;
    ++stored.uploads;
    res.set_content("{\"hash\":\"" + Etag(stored.bytes) + "\",\"key\":\"" + key + "\"}", "application/json");
  }

  void Download(const httplib::Request& req, httplib::Response& res) {
    auto at = req.target.find("&token=");
    if (at == std::string::npos) return Refuse(res, 401, "download token not specified");
    std::string token = req.target.substr(at + 7);
    auto colon = token.find(':');
    std::string signedUrl = "http://" + req.get_header_value("Host") + req.target.substr(0, at);
    if (colon == std::string::npos || token.substr(0, colon) != options.accessKey ||
        !SignatureMatches(options.secretKey, signedUrl, token.substr(colon + 1)))
      return Refuse(res, 401, "bad token");
    // Read after the signature check, which covers this parameter too, so a changed deadline has
    // already failed above.
    if (!req.has_param("e")) return Refuse(res, 401, "bad token");
    int64_t deadline = 0;
    try {
      // std::stoll throws both for text that isn't a number and for one out of range; either is
      // answered as a bad token.
      deadline = std::stoll(req.get_param_value("e"));
    } catch (const std::exception&) {
      return Refuse(res, 401, "bad token");
    }
    if (deadline < Now()) return Refuse(res, 401, "token out of date");
    std::lock_guard lock(mutex);
    // `path` is already unescaped, unlike `target`, so "/never%20stored" looks up "never stored".
    // The substr drops the leading slash.
    auto found = files.find(req.path.substr(1));
    if (found == files.end()) return Refuse(res, 404, "no such file or directory");
    res.set_content(found->second.bytes, found->second.mimeType.c_str());
  }
};

// Installs the routes and binds the port before the thread starts, so Domain() is valid once
// construction ends. Throws when no port can be bound.
StorageStandIn::StorageStandIn(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  Impl* impl = impl_.get();
  impl->server.Post("/", [impl](const httplib::Request& req, httplib::Response& res) { impl->Upload(req, res); });
  impl->server.Get(".*", [impl](const httplib::Request& req, httplib::Response& res) { impl->Download(req, res); });
  impl->port = impl->server.bind_to_any_port("127.0.0.1");
  if (impl->port <= 0) throw std::runtime_error("StorageStandIn: cannot bind a loopback port");
  // The constructor then waits until the server is running, so the first request finds it
  // listening and an early destructor has a running server to stop.
  impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
  while (!impl->server.is_running()) std::this_thread::yield();
}

StorageStandIn::~StorageStandIn() {
  // Stopping makes the listen call return, which lets the join finish. The join must come before
  // `impl_` is destroyed, because the thread uses it and a joinable std::thread ends the program
  // when destroyed.
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string StorageStandIn::Domain() const { return "127.0.0.1:" + std::to_string(impl_->port); }
std::string StorageStandIn::UploadUrl() const { return "http://" + Domain() + "/"; }
void StorageStandIn::SetClockOffset(int64_t seconds) { impl_->clockOffset = seconds; }

// Returns a copy made under the lock, so later uploads don't change what the caller holds.
std::optional<StorageStandIn::StoredFile> StorageStandIn::File(const std::string& key) const {
  std::lock_guard lock(impl_->mutex);
  auto found = impl_->files.find(key);
  if (found == impl_->files.end()) return std::nullopt;
  return found->second;
}

int StorageStandIn::RefusedCount() const { return impl_->refused; }
int StorageStandIn::LastRefusal() const { return impl_->lastRefusal; }

}  // namespace tessera::cloud_test
