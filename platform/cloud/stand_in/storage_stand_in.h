#pragma once
// StorageStandIn: a local stand-in of the cloud storage service for tests,
// on loopback (cpp-httplib). It checks requests by the service's published
// rules and keeps the files in memory:
//
// - POST / (multipart form "token", "key", "file"): the upload token must be
//   "AK:sign:policy" of the configured account with sign = URL-safe Base64
//   of HMAC-SHA1(secret key, policy), the policy's deadline must not have
//   passed, its scope must be the bucket ("bucket": the key must be new) or
//   "bucket:key" (that key only, replacing the file). Answers 200 with
//   {"hash","key"}; 401 for a bad or expired token; 403 for a key outside
//   the scope; 614 when the file exists; 631 for another bucket; 400 for a
//   malformed form.
// - GET /KEY?e=DEADLINE&token=AK:sign: sign must be URL-safe Base64 of
//   HMAC-SHA1(secret key, "http://" + Host + everything before "&token=");
//   answers the file with its mime type; 401 for a missing, bad or expired
//   token; 404 for an unknown key.
//
// Threads: the server answers on its own threads; every member function is
// thread-safe.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tessera::cloud_test {

class StorageStandIn {
 public:
  struct Options {
    std::string accessKey;
    std::string secretKey;
    std::string bucket;
  };
  struct StoredFile {
    std::string bytes;
    std::string mimeType;
    int uploads = 0;  // how many uploads wrote it
  };

  explicit StorageStandIn(Options options);
  ~StorageStandIn();
  StorageStandIn(const StorageStandIn&) = delete;
  StorageStandIn& operator=(const StorageStandIn&) = delete;

  // "127.0.0.1:PORT": the download domain; and the upload endpoint.
  std::string Domain() const;
  std::string UploadUrl() const;

  // Seconds added to the real clock when deadlines are checked.
  void SetClockOffset(int64_t seconds);
  std::optional<StoredFile> File(const std::string& key) const;
  // Requests refused, with the status of the last refusal.
  int RefusedCount() const;
  int LastRefusal() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessera::cloud_test
