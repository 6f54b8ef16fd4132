#pragma once
// QiniuCloud: files stored in the cloud storage service by key. Uploads run
// on a thread of their own (ThreadTask) and post their outcome to
// uploadFinishQueue; downloads fetch a signed private address with one
// retry. Both report on the main thread during CallUpdate, which the Lua
// host calls once per frame.
//
// The account (access key, secret key), the upload bucket, the download
// domain and the upload endpoint are settings of the build: by default the
// member "services" of the settings file "GameSettingDataV2":
//
//   "cloudAccessKey": "...", "cloudSecretKey": "...", "cloudBucket": "...",
//   "cloudDownloadDomain": "files.example.com", "cloudUploadUrl": "https://up.example.com"
//
// read on first use. The secret key only signs tokens and addresses; it is
// never logged, shown to scripts or sent.
//
// Static state, main thread only (the queue is also appended to by upload
// threads, under its lock). Cleared when the engine is torn down, after
// waiting for uploads in flight.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/work_mark.h"
#include "io/retry_jitter.h"

namespace tessera {

namespace engine {
class WebRequest;
}

struct QiniuSettings {
  std::string accessKey;
  std::string secretKey;
  std::string bucket;
  std::string downloadDomain;  // host (and port) the bucket's files are served from
  std::string uploadUrl;       // the upload endpoint
};

class QiniuCloud {
 public:
  using UploadCallback = std::function<void(const std::string& key, bool success)>;
  // The finished request, or null when the download failed.
  using DownloadCallback = std::function<void(const std::string& key, const std::shared_ptr<engine::WebRequest>& request)>;

  static constexpr int64_t TOKEN_SECONDS = 3600;
  static constexpr int DOWNLOAD_ATTEMPTS = 2;
  static constexpr float DOWNLOAD_RETRY_SECONDS = 0.5f;

  // Replace (and so release) the previous callback.
  // The pause before a download's retry is DOWNLOAD_RETRY_SECONDS plus a
  // share of it (RetryJitter); `draw` gives the share, empty a random one.
  static void SetRetryJitter(RetryJitter::Draw draw);
  static void SetUploadCallback(UploadCallback callback);
  static void SetDownloadCallback(DownloadCallback callback);

  // Uploads the file under `key` (a fresh GUID when empty) with the mime
  // type (none when empty). A missing or unreadable file is logged and gives
  // no callback at all.
  static void UploadFile(const std::string& filePath, const std::string& key, const std::string& mineType);
  static void DownloadFile(const std::string& key);
  // Accepted and ignored: the settings stay in effect.
  static void SetAppID(std::string_view domain, std::string_view bucket);

  // Main thread, once per frame: delivers finished uploads in the order they
  // finished, then finished downloads.
  static void CallUpdate();
  // Up while an upload's outcome waits or a download is under way.
  static inline const engine::WorkMark work;

  // The settings in effect (loaded from the settings file on first use).
  static const QiniuSettings& settings();
  static void SetSettings(QiniuSettings settings);
  // Reads the settings from the text of the settings file; a missing member
  // leaves that value empty (reasons are logged, values never).
  static QiniuSettings ParseSettings(std::string_view settingsJson);

  // The signed private address of a key, valid until `deadline`.
  static std::string DownloadUrl(const std::string& key, int64_t deadline);
  // Seconds since 1970 used for deadlines (tests may move it).
  static void SetClock(std::function<int64_t()> clock);
  static int64_t Now();

  // Blocks until every upload started so far has posted its outcome (tests,
  // shutdown).
  static void WaitForUploads();
  // Uploads whose outcome CallUpdate has not delivered yet.
  static size_t PendingUploadResults();

  static void Reset();
};

}  // namespace tessera
