#include "update/engine/update_fetcher.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "engine/engine.h"
#include "engine/web/blocking_request.h"
#include "engine/web/web_request.h"
#include "io/retry_jitter.h"
#include "update/engine/download_file_sink.h"
#include "logging/game_debug.h"

namespace tessera {
namespace {

// An error or portal page served in place of the file.
bool IsHtmlPage(const std::vector<uint8_t>& body) {
  size_t i = 0;
  while (i < body.size() && std::isspace(body[i])) ++i;
  std::string head;
  for (; i < body.size() && head.size() < 14; ++i) head += static_cast<char>(std::tolower(body[i]));
  return head.starts_with("<html") || head.starts_with("<!doctype html");
}

}  // namespace

double UpdateFetcher::RetryWait(float retryDelay) const {
  return RetryJitter::Wait(retryDelay, settings_.retryJitter);
}

engine::Routine UpdateFetcher::Fetch(std::string url, FetchResult& out) {
  auto request = engine::WebRequest::Get(url);
  request->Send();
  co_await request;
  out.status = request->responseCode();
  if (request->error()) {
    out.error = *request->error();
  } else if (out.status >= 400) {
    out.error = fmt::format("HTTP {}", out.status);
  } else {
    out.ok = true;
    out.bytes = request->TakeBytes();
  }
}

engine::Routine UpdateFetcher::FetchWithRetry(std::string url, FetchResult& out, int maxRetry, float retryDelay,
                                              RetryForm form, uint64_t maxBytes) {
  co_await Attempts(std::move(url), out, maxRetry, retryDelay, form, {}, nullptr, maxBytes);
}

engine::Routine UpdateFetcher::FetchToFile(std::string url, std::string stem, uint64_t maxBytes,
                                           FileFetchResult& out) {
  // Named, not a temporary: temporaries of a co_await expression are not safe here.
  std::function<std::shared_ptr<DownloadFileSink>(int)> make = [stem](int attempt) {
    return std::make_shared<DownloadFileSink>(stem + "." + std::to_string(attempt));
  };
  co_await FetchToSink(std::move(url), std::move(make), maxBytes, out);
}

engine::Routine UpdateFetcher::FetchToResumableFile(std::string url, ResumableFile file, uint64_t maxBytes,
                                                    FileFetchResult& out) {
  std::function<std::shared_ptr<DownloadFileSink>(int)> make = [file](int) {
    return std::make_shared<DownloadFileSink>(file);
  };
  co_await FetchToSink(std::move(url), std::move(make), maxBytes, out);
}

engine::Routine UpdateFetcher::FetchToSink(std::string url,
                                           std::function<std::shared_ptr<DownloadFileSink>(int attempt)> make,
                                           uint64_t maxBytes, FileFetchResult& out) {
  std::string openError;
  auto openSink = [&](int attempt) -> std::shared_ptr<DownloadFileSink> {
    try {
      return make(attempt);
    } catch (const std::exception& e) {
      openError = e.what();
      return nullptr;
    }
  };
  FetchResult fetched;
  std::shared_ptr<DownloadFileSink> sink;
  co_await Attempts(url, fetched, MAX_RETRYCOUNT, RETRY_DELAY_SECONDS, RetryForm{}, openSink, &sink, maxBytes);
  if (!openError.empty()) {
    out.storeError = openError;
  } else if (!fetched.ok && fetched.error.empty()) {
    out.storeError = sink->failure();
    sink->Discard();
  } else if (!fetched.ok) {
    out.error = fetched.error;
  } else {
    out.ok = true;
    out.md5 = sink->md5();
    out.size = sink->size();
    out.path = sink->path();
  }
}

engine::Routine UpdateFetcher::Attempts(std::string url, FetchResult& out, int maxRetry, float retryDelay,
                                        RetryForm form, std::function<std::shared_ptr<DownloadFileSink>(int attempt)> openSink,
                                        std::shared_ptr<DownloadFileSink>* sink, uint64_t maxBytes) {
  if (form.logFirst) GameDebug::Log("DownloadWithRetry  " + url);
  auto& engine = engine::Engine::Current();
  for (int attempt = 1;; ++attempt) {
    auto request = engine::WebRequest::Get(url);
    if (openSink) {
      *sink = openSink(attempt);
      if (!*sink) co_return;
      request->options().bodySink = *sink;
      if (uint64_t offset = (*sink)->resumeOffset(); offset > 0) {
        request->SetRequestHeader("Range", fmt::format("bytes={}-", offset));
        request->SetRequestHeader("If-Range", (*sink)->validator());
      }
    }
    uint64_t resumeOffset = openSink ? (*sink)->resumeOffset() : 0;
    // A continued file may be answered whole (it changed on the server), or,
    // with nothing of it left to fetch, by the server's page saying so (a
    // 416): neither may fail the transfer by its size.
    constexpr uint64_t kAnswerPageBytes = 64 << 10;
    if (maxBytes > 0) {
      request->options().maxResponseBytes = resumeOffset > 0 ? std::max(maxBytes, kAnswerPageBytes) : maxBytes;
    }
    request->Send();
    double lastChange = engine.time().unscaledTime();
    uint64_t seen = 0;
    double windowStart = lastChange;
    uint64_t windowBytes = 0;
    std::string failure;
    bool aborted = false;  // the transfer may still be ending on the transport thread
    while (!request->isDone()) {
      co_await engine::NextFrame{};
      if (request->isDone()) break;
      double now = engine.time().unscaledTime();
      if (uint64_t bytes = request->downloadedBytes(); bytes != seen) {
        seen = bytes;
        lastChange = now;
      } else if (now - lastChange > settings_.stallSeconds) {
        request->Abort();
        aborted = true;
        failure = fmt::format("no data for {} s", settings_.stallSeconds);
      }
      if (failure.empty() && settings_.minBytesPerSecond > 0 && now - windowStart >= settings_.rateWindowSeconds) {
        if (double(seen - windowBytes) < double(settings_.minBytesPerSecond) * (now - windowStart)) {
          request->Abort();
          aborted = true;
          failure = fmt::format("less than {} bytes/s over {} s", settings_.minBytesPerSecond, settings_.rateWindowSeconds);
        }
        windowStart = now;
        windowBytes = seen;
      }
    }
    out.status = request->responseCode();
    if (failure.empty() && request->error()) failure = *request->error();
    // An HTTP error status is a failed attempt too: its body is the server's
    // error text, never the file that was asked for.
    if (failure.empty() && form.statusIsError && out.status >= 400) failure = fmt::format("HTTP status {}", out.status);
    if (openSink && !aborted && !request->error() && (*sink)->KeptWhole(out.status, request->responseHeaders())) {
      failure.clear();
    }
    // A file that cannot be written is no failed attempt: the next would fail alike.
    if (openSink && !aborted && (!(*sink)->failure().empty() || (failure.empty() && !(*sink)->Close()))) co_return;
    if (failure.empty()) {
      out.bytes = request->TakeBytes();
      if (form.htmlIsError && IsHtmlPage(openSink ? (*sink)->head() : out.bytes)) {
        GameDebug::Log("DownloadWithRetry  " + url + ": an HTML page was served in place of the file");
        if (openSink) (*sink)->Discard();
        out.bytes.clear();
        out.ok = false;
        out.error = "Load url error:" + url;
        co_return;
      }
      out.ok = true;
      co_return;
    }
    GameDebug::Log("DownloadWithRetry  " + url + ": " + failure);
    if (openSink) {
      // What arrived of a resumable body is kept for the next attempt,
      // unless nothing did or the server refused the range asked for.
      (*sink)->Detach();
      if (!(*sink)->resumable() || (*sink)->size() == 0 || out.status == 416) (*sink)->Discard();
    }
    if (attempt >= maxRetry) {
      out.ok = false;
      out.error = "Load url error:" + url;
      co_return;
    }
    GameDebug::Log(fmt::format("Try again Link url : {} , time : {}", url, attempt));
    co_await engine::WaitRealSeconds{float(RetryWait(retryDelay))};
  }
}

std::vector<uint8_t> UpdateFetcher::FetchBlocking(const std::string& url, uint64_t maxBytes) {
  engine::BlockingRequest request{.url = url, .requireContentLength = true};
  if (maxBytes > 0) request.maxResponseBytes = maxBytes;
  engine::BlockingResponse response = request.Perform();
  if (response.error) throw std::runtime_error("DownloadSync " + url + ": " + *response.error);
  return std::move(response.body);
}

}  // namespace tessera
