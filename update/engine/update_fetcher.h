#pragma once
// UpdateFetcher: every download of the update engine, over engine/web.
// FetchWithRetry makes up to `maxRetry` attempts, `retryDelay` seconds of
// unscaled time apart plus a random share of that (UpdateSettings::retryJitter); an attempt fails on a transport error, an HTTP
// error status (unless the form says otherwise), or when no byte arrives
// for the settings' stall time. An error or portal page served in place of
// the file ends the fetch at once: asking again brings the same page.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/routine/routine.h"
#include "update/engine/update_settings.h"

namespace tessera {

// The end of one fetch with retries.
struct FetchResult {
  bool ok = false;             // a response arrived (neither a failure nor an error page)
  std::vector<uint8_t> bytes;  // the body when ok
  long status = 0;             // the HTTP status (0 for file URLs)
  std::string error;           // "Load url error:{url}" when not ok
  std::string text() const { return {bytes.begin(), bytes.end()}; }
};

struct RetryForm {
  bool logFirst = true;       // "DownloadWithRetry  {url}"
  bool statusIsError = true;  // an HTTP error status fails the attempt
  bool htmlIsError = true;    // an error page ends the fetch
};

// A body fetched into a file (FetchToFile).
struct FileFetchResult {
  bool ok = false;
  std::string error;       // "Load url error:{url}" when the fetch failed
  std::string storeError;  // set instead when the file could not be written
  std::string md5;         // of the body, 32 upper-case hex digits, when ok
  uint64_t size = 0;
  std::filesystem::path path;  // the file that holds it
};

class DownloadFileSink;
struct ResumableFile;

class UpdateFetcher {
 public:
  static constexpr int MAX_RETRYCOUNT = 3;
  static constexpr float RETRY_DELAY_SECONDS = 2;

  explicit UpdateFetcher(const UpdateSettings& settings) : settings_(settings) {}

  // One attempt, no checks but the HTTP status (files of the package).
  engine::Routine Fetch(std::string url, FetchResult& out);
  engine::Routine FetchWithRetry(std::string url, FetchResult& out, int maxRetry = MAX_RETRYCOUNT,
                                 float retryDelay = RETRY_DELAY_SECONDS, RetryForm form = {}, uint64_t maxBytes = 0);
  // FetchWithRetry of an update document, capped at the settings' document size.
  engine::Routine FetchDocument(std::string url, FetchResult& out) {
    return FetchWithRetry(std::move(url), out, MAX_RETRYCOUNT, RETRY_DELAY_SECONDS, {}, settings_.maxDocumentBytes);
  }
  // FetchWithRetry that writes the body as it arrives to a file named
  // `stem` and the attempt's number, digesting it; a body above `maxBytes`
  // fails the attempt. The files of failed attempts are removed.
  engine::Routine FetchToFile(std::string url, std::string stem, uint64_t maxBytes, FileFetchResult& out);
  // FetchToFile into one file that failed attempts and killed runs leave
  // as far as it got: the next attempt asks for the rest (Range, guarded
  // by If-Range with the validator kept beside it) and starts over when
  // the server's file has changed. On success the validator stays until
  // the caller has taken the file.
  engine::Routine FetchToResumableFile(std::string url, ResumableFile file, uint64_t maxBytes, FileFetchResult& out);
  // Blocking fetch: throws std::runtime_error on any failure, a missing
  // content length or a body of another length than announced.
  // A body above `maxBytes` (0: no cap of its own) fails too.
  static std::vector<uint8_t> FetchBlocking(const std::string& url, uint64_t maxBytes = 0);

 private:
  // The attempts of FetchWithRetry; `openSink` (may be empty) makes the
  // file of each attempt (a file of its own: an aborted transfer may still
  // write to the last one) and returns null when it cannot.
  engine::Routine FetchToSink(std::string url, std::function<std::shared_ptr<DownloadFileSink>(int attempt)> make,
                              uint64_t maxBytes, FileFetchResult& out);
  engine::Routine Attempts(std::string url, FetchResult& out, int maxRetry, float retryDelay, RetryForm form,
                           std::function<std::shared_ptr<DownloadFileSink>(int attempt)> openSink,
                           std::shared_ptr<DownloadFileSink>* sink, uint64_t maxBytes);

  // `retryDelay` plus its jittered share.
  double RetryWait(float retryDelay) const;

  const UpdateSettings& settings_;
};

}  // namespace tessera
