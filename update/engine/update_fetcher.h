#pragma once
// UpdateFetcher: every download of the update engine, over engine/web.
// FetchWithRetry makes up to `maxRetry` attempts, `retryDelay` seconds of
// unscaled time apart; an attempt fails on a transport error, an HTTP
// error status (unless the form says otherwise), or when no byte arrives
// for the settings' stall time. An error or portal page served in place of
// the file ends the fetch at once: asking again brings the same page.

#include <cstdint>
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

class UpdateFetcher {
 public:
  static constexpr int MAX_RETRYCOUNT = 3;
  static constexpr float RETRY_DELAY_SECONDS = 2;

  explicit UpdateFetcher(const UpdateSettings& settings) : settings_(settings) {}

  // One attempt, no checks but the HTTP status (files of the package).
  engine::Routine Fetch(std::string url, FetchResult& out);
  engine::Routine FetchWithRetry(std::string url, FetchResult& out, int maxRetry = MAX_RETRYCOUNT,
                                 float retryDelay = RETRY_DELAY_SECONDS, RetryForm form = {});
  // Blocking fetch: throws std::runtime_error on any failure, a missing
  // content length or a body of another length than announced.
  static std::vector<uint8_t> FetchBlocking(const std::string& url);

 private:
  const UpdateSettings& settings_;
};

}  // namespace tessera
