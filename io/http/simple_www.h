#pragma once
// SimpleWWW: the transfer engine behind HttpController. Each Receive runs a
// routine (resumed once per frame on the main thread) that downloads a
// Request's URL with progress reports, gives up an attempt after more than
// TIMEOUT_SECONDS without progress, makes up to MAXIMUMREDIRECTS attempts
// one second apart, refuses an HTML page served in place of the file, and
// can inflate the body on the worker pool before delivering it. Send posts
// raw bytes once.
//
// Time is the engine's unscaled clock (Time::unscaledTime), so the
// time-out follows the frames the engine runs and pauses with them.
// The transfers use the engine's older request form: an HTTP error status
// is an error ("404 Not Found") and is retried like a transport failure.
//
// A component on the scene object "SimpleWWW" (kept across scenes), made by
// HttpController::Setup. Callbacks run on the main thread, each at most
// once per call except the progress callback (every frame of a transfer,
// finally 1 on success).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/component.h"
#include "engine/web/web_request.h"
#include "io/http/request.h"
#include "io/http/scene_singleton.h"
#include "io/retry_jitter.h"

namespace tessera {

// The failure handed to error callbacks; what() is the error text.
class WebError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SimpleWWW : public engine::Component, public SceneSingleton<SimpleWWW> {
 public:
  static constexpr std::string_view kName = "SimpleWWW";
  // Attempts per download (despite the name, redirects are not counted).
  static constexpr int MAXIMUMREDIRECTS = 3;
  static constexpr double TIMEOUT_SECONDS = 15;
  static constexpr float RETRY_DELAY_SECONDS = 1;

  enum class ConnectionType {
    // Connections may be reused between requests.
    Continued_Connect = 0,
    // Each attempt opens a new connection and closes it afterwards.
    Short_Connect = 1,
  };

  // The body; moved to the callback (the request no longer holds it).
  using BytesCallback = std::function<void(std::vector<uint8_t> bytes)>;
  using ProgressCallback = std::function<void(float progress)>;
  using ErrorCallback = std::function<void(const std::exception& error)>;
  using ActionCallback = std::function<void()>;
  // Told about every download that finally failed: address and message.
  using CdnReporter = std::function<void(std::string_view url, std::string_view message)>;

  // Starts the download routine and returns at once; a null request does nothing.
  void Receive(std::shared_ptr<Request> request, BytesCallback bytesDlegate, ProgressCallback progressDlegate = {},
               ErrorCallback errorDlegate = {}, bool uncompress = false,
               ConnectionType connetType = ConnectionType::Continued_Connect);
  // Starts the upload routine (one POST of `data`, no retry, no time-out).
  void Send(std::shared_ptr<Request> request, std::vector<uint8_t> data, ActionCallback action = {},
            ErrorCallback errorDlegate = {});

  // The CDN failure reporter (the update engine installs its own); none by
  // default. Cleared when the engine is torn down.
  static void SetCdnReporter(CdnReporter reporter);
  // Each pause between attempts is RETRY_DELAY_SECONDS plus a share of it
  // (RetryJitter); `draw` gives the share, empty a random one. Cleared when
  // the engine is torn down.
  static void SetRetryJitter(RetryJitter::Draw draw);

  // Downloads whose routine is running.
  size_t RunningCount() const { return _RequestTimeoutMaps.size(); }

  void Awake() override;

 private:
  struct Watch {
    double lastChange = 0;  // unscaled engine time of the last progress change
    uint64_t bytes = 0;     // body bytes at the last change
  };

  engine::Routine Download(std::shared_ptr<Request> request, BytesCallback bytesDlegate,
                           ProgressCallback progressDlegate, ErrorCallback errorDlegate, bool uncompress,
                           ConnectionType connetType);
  engine::Routine Upload(std::shared_ptr<Request> request, std::vector<uint8_t> data, ActionCallback action,
                         ErrorCallback errorDlegate);
  std::shared_ptr<engine::WebRequest> StartAttempt(const Request& request, ConnectionType connetType);
  // True when the attempt has gone more than TIMEOUT_SECONDS without progress.
  // `progress` and `bytes` are the transfer's, read once for the whole frame.
  bool CheckTimeout(Request& request, float progress, uint64_t bytes);
  static void Report(std::string_view url, std::string_view message);

  std::map<const Request*, Watch> _RequestTimeoutMaps;
};

}  // namespace tessera
