/*
 * Runs transfers as coroutines on the main thread. Receive starts Download, which loops over
 * attempts: StartAttempt builds a transfer from the Request, CheckTimeout judges the reading of
 * each frame, and the routine ends in the bytes callback or in an error. The stall watch of a
 * download sits in a map keyed by the Request's address, renewed for each attempt and erased when
 * the routine ends. Upload is a single pass without a watch.
 */
#include "io/http/simple_www.h"

#include <cstdio>

#include "engine/core/per_engine.h"
#include "logging/game_debug.h"
#include "engine/engine.h"

namespace tessera {
namespace {

constexpr std::string_view kTimeoutMessage = "请求超时";

// Both hooks live in a slot of the engine rather than in the component, so the static setters need
// no SimpleWWW instance.
struct ReporterSlot {
  SimpleWWW::CdnReporter reporter;
  RetryJitter::Draw retryJitter;
};

SimpleWWW::CdnReporter& Reporter() { return engine::PerEngine<ReporterSlot>().reporter; }

// %g keeps six significant digits and drops trailing zeros: 15 prints as "15", 15.0166667 as
// "15.0167".
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

double Now() { return engine::Engine::Current().time().unscaledTime(); }

// Runs when a routine ends however it stops: finished, failed, or
// cancelled with its component.
struct ScopeExit {
  std::function<void()> run;
  ~ScopeExit() {
    if (run) run();
  }
};

}  // namespace

void SimpleWWW::SetCdnReporter(CdnReporter reporter) {
  Reporter() = std::move(reporter);
}

void SimpleWWW::SetRetryJitter(RetryJitter::Draw draw) { engine::PerEngine<ReporterSlot>().retryJitter = std::move(draw); }

void SimpleWWW::Report(std::string_view url, std::string_view message) {
  if (Reporter()) Reporter()(url, message);
}

void SimpleWWW::Awake() {
  if (sceneObject()->parent() == nullptr) sceneObject()->DontDestroyOnLoad();
}

void SimpleWWW::Receive(std::shared_ptr<Request> request, BytesCallback bytesDlegate, ProgressCallback progressDlegate,
                        ErrorCallback errorDlegate, bool uncompress, ConnectionType connetType) {
  if (!request) return;
  // The routine takes its arguments by value, because they must live in the coroutine's frame
  // after Receive has returned.
  StartRoutine(Download(std::move(request), std::move(bytesDlegate), std::move(progressDlegate),
                        std::move(errorDlegate), uncompress, connetType));
}

void SimpleWWW::Send(std::shared_ptr<Request> request, std::vector<uint8_t> data, ActionCallback action,
                     ErrorCallback errorDlegate) {
  if (!request) return;
  StartRoutine(Upload(std::move(request), std::move(data), std::move(action), std::move(errorDlegate)));
}

std::shared_ptr<engine::WebRequest> SimpleWWW::StartAttempt(const Request& request, ConnectionType connetType) {
  auto web = engine::WebRequest::Get(request.url);
  if (const Request::HeaderTable* headers = request.Headers()) {
    for (const auto& [name, value] : *headers) web->SetRequestHeader(name, value);
  }
  if (request.addressOverride) {
    web->AddResolve(request.addressOverride->host, request.addressOverride->port, request.addressOverride->address);
  }
  web->options().httpStatusIsError = true;
  web->options().freshConnection = connetType == ConnectionType::Short_Connect;
  if (request.maxResponseBytes > 0) web->options().maxResponseBytes = request.maxResponseBytes;
  return web->Send();
}

// operator[] creates a missing entry with lastChange 0, which would count the engine's whole
// running time as a stall. Download therefore stores a fresh Watch before the first check of an
// attempt.
bool SimpleWWW::CheckTimeout(Request& request, float progress, uint64_t bytes) {
  double now = Now();
  Watch& watch = _RequestTimeoutMaps[&request];
  // Byte counts count as progress too: a body of unknown length reports 0.
  if (progress != request.progress || bytes != watch.bytes) {
    request.progress = progress;
    watch.bytes = bytes;
    watch.lastChange = now;
  }
  double passTime = now - watch.lastChange;
  // Exactly 15 seconds still passes: with the last change at 100 and now at 115 the result is
  // false, at 115.5 it is true.
  if (passTime <= TIMEOUT_SECONDS) return false;
  GameDebug::Log("passTime=" + Seconds(passTime) + " checkTime=" + Seconds(TIMEOUT_SECONDS));
  return true;
}

engine::Routine SimpleWWW::Download(std::shared_ptr<Request> request, BytesCallback bytesDlegate,
                                    ProgressCallback progressDlegate, ErrorCallback errorDlegate, bool uncompress,
                                    ConnectionType connetType) {
  // Declared before the guard, which captures it by reference: locals are destroyed in reverse
  // order, so the guard runs while `web` still exists.
  std::shared_ptr<engine::WebRequest> web;
  ScopeExit end{[this, &web, key = request.get()] {
    if (web) web->Dispose();
    _RequestTimeoutMaps.erase(key);
  }};
  // The counter rises before the transfer starts, so inside the body it reads 1, 2 or 3. Attempts
  // 1 and 2 may pause and continue; a failure of attempt 3 falls through to the report.
  for (int attempt = 0; attempt < MAXIMUMREDIRECTS;) {
    ++attempt;
    // Progress, byte count and clock restart together, so the previous attempt and the pause after
    // it do not count against this one.
    request->progress = 0;
    _RequestTimeoutMaps[request.get()] = Watch{Now(), 0};
    web = StartAttempt(*request, connetType);

    bool timedOut = false;
    while (!web->isDone()) {
      // The transport moves on while the frame runs: the time-out and the
      // caller see one reading, so progress shown is progress counted.
      const float progress = web->downloadProgress();
      if (CheckTimeout(*request, progress, web->downloadedBytes())) {
        timedOut = true;
        break;
      }
      if (progressDlegate) progressDlegate(progress);
      co_await engine::NextFrame{};
    }

    if (!timedOut && !web->error()) {
      // Compares the first six bytes exactly. A match ends the download at once, leaving the
      // remaining attempts unused.
      if (web->text().starts_with("<html>")) {
        // A page (portal, CDN error) served in place of the file.
        std::string page(web->text());
        Report(request->url, page);
        if (errorDlegate) errorDlegate(WebError(page));
        co_return;
      }
      request->SetBytes(web->TakeBytes());
      if (uncompress) {
        request->Uncompress();
        while (!request->isDone()) co_await engine::NextFrame{};
        // A failed inflation is neither retried nor passed to the CDN reporter; the error callback
        // alone receives it.
        if (std::exception_ptr failure = request->exception()) {
          // Delivering the undecoded bytes as if inflated would hide the damage.
          std::string message = "Uncompress url:" + request->url + " error:";
          try {
            // An exception_ptr can be read only by rethrowing it; types outside std::exception end
            // up as "unknown".
            std::rethrow_exception(failure);
          } catch (const std::exception& e) {
            message += e.what();
          } catch (...) {
            message += "unknown";
          }
          if (errorDlegate) errorDlegate(WebError(message));
          co_return;
        }
      }
      if (progressDlegate) progressDlegate(1.0f);
      if (bytesDlegate) bytesDlegate(request->TakeBytes());
      co_return;
    }

    // Dereferencing error() is valid here: without a time-out, the branch above was skipped only
    // because an error is set.
    std::string failure = timedOut ? std::string(kTimeoutMessage) : *web->error();
    // Ends the failed transfer before the pause. After the last attempt the guard disposes the
    // same object again, so Dispose has to accept a second call.
    web->Dispose();
    if (attempt < MAXIMUMREDIRECTS) {
      GameDebug::Log(std::string(timedOut ? "TimeOut " : "") + "Try again Link url : " + request->url +
                     " , time : " + std::to_string(attempt));
      co_await engine::WaitRealSeconds{
          float(RetryJitter::Wait(RETRY_DELAY_SECONDS, engine::PerEngine<ReporterSlot>().retryJitter))};
      continue;
    }
    Report(request->url, failure);
    if (errorDlegate) errorDlegate(WebError(failure));
  }
}

engine::Routine SimpleWWW::Upload(std::shared_ptr<Request> request, std::vector<uint8_t> data, ActionCallback action,
                                  ErrorCallback errorDlegate) {
  // Taken before `data` is moved into the request, after which its size can no longer be relied
  // on.
  std::string length = std::to_string(data.size());
  auto web = engine::WebRequest::Post(request->url, std::move(data), "application/octet-stream");
  web->SetRequestHeader("Content-Length", length);
  web->SetRequestHeader("Connection", "close");
  // Only the three headers above (and Host): none of libcurl's own.
  web->SetRequestHeader("Accept", "");
  web->SetRequestHeader("Expect", "");
  web->options().httpStatusIsError = true;
  ScopeExit end{[web] { web->Dispose(); }};
  co_await web->Send();
  // The fallback text covers a wait that ends with the transfer unfinished and no error set.
  if (!web->isDone() || web->error()) {
    if (errorDlegate) errorDlegate(WebError(web->error().value_or("upload did not finish")));
    co_return;
  }
  if (action) action();
}

}  // namespace tessera
