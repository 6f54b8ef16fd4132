/*
 * Keeps one request's state from configuration to result. Headers and address overrides are
 * checked as they are added, then read once, when Send hands the request to the transport. Every
 * ending goes through Finish, whether from the transport's posted batch, from Abort or from Send
 * without a transport, and the first one wins. Only SetTransferProgress runs on the transport
 * thread.
 */
#include "engine/web/web_request.h"

#include <algorithm>
#include <cctype>

#include "engine/log/engine_log.h"
#include "engine/web/web_transport.h"

namespace tessera::engine {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Header names and values end up in a header line: no line breaks.
bool HeaderSafe(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

}  // namespace

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
  return std::make_shared<WebRequest>(PrivateTag{}, "GET", std::move(url), std::vector<uint8_t>{});
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::vector<uint8_t> body, std::string contentType) {
  auto request = std::make_shared<WebRequest>(PrivateTag{}, "POST", std::move(url), std::move(body));
  // Joins the same list as a caller's headers, so a later "content-type" replaces this value
  // instead of adding a second line.
  request->SetRequestHeader("Content-Type", std::move(contentType));
  return request;
}

WebRequest::WebRequest(PrivateTag, std::string method, std::string url, std::vector<uint8_t> body)
    : method_(std::move(method)), url_(std::move(url)), body_(std::move(body)) {}

WebRequest::~WebRequest() = default;

void WebRequest::SetRequestHeader(std::string name, std::string value) {
  // Start copies the headers into libcurl's list, so a later change would never reach the
  // transfer.
  if (sent_) {
    EngineLog::LogWarning("WebRequest: headers cannot change once the request is sent");
    return;
  }
  // A colon would end the name early: "A:B" with value "c" would go out as header "A" with value
  // "B: c".
  if (name.empty() || name.find(':') != std::string::npos || !HeaderSafe(name) || !HeaderSafe(value)) {
    EngineLog::LogError("WebRequest: refused header '" + name + "'");
    return;
  }
  for (auto& [existing, v] : headers_) {
    if (SameName(existing, name)) {
      v = std::move(value);
      return;
    }
  }
  headers_.emplace_back(std::move(name), std::move(value));
}

void WebRequest::AddResolve(std::string host, int port, std::string address) {
  // A colon in the host would shift the fields of the entry built below.
  if (host.find_first_of(":\r\n") != std::string::npos || !HeaderSafe(address)) {
    EngineLog::LogError("WebRequest: refused address override for '" + host + "'");
    return;
  }
  // An IPv6 address goes in brackets in libcurl's "HOST:PORT:ADDRESS" form.
  if (address.find(':') != std::string::npos && !address.starts_with("[")) address = "[" + address + "]";
  // "cdn.test", 443 and "::1" give "cdn.test:443:[::1]".
  resolve_.push_back(host + ":" + std::to_string(port) + ":" + address);
}

std::shared_ptr<WebRequest> WebRequest::Send() {
  auto self = shared_from_this();
  if (sent_) return self;
  sent_ = true;
  WebTransport* transport = WebTransport::Instance();
  if (!transport) {
    Finish(Result{.error = "no engine runs web requests"});
    return self;
  }
  transferId_ = transport->Start(self);
  return self;
}

void WebRequest::Abort() {
  if (!sent_ || isDone()) return;
  // Cancel posts no result, so Finish must be called here. If the transfer has already ended and
  // its result is queued, that later Finish finds the request done and changes nothing.
  if (WebTransport* transport = WebTransport::Instance()) transport->Cancel(transferId_);
  Finish(Result{.error = "Request aborted"});
}

float WebRequest::uploadProgress() const { return isDone() ? 1.0f : upload_.load(std::memory_order_relaxed); }

std::optional<std::string_view> WebRequest::GetResponseHeader(std::string_view name) const {
  for (const auto& [key, value] : responseHeaders_) {
    // The view points into this request's stored headers and must not outlive them.
    if (SameName(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

void WebRequest::Finish(Result result) {
  if (isDone()) return;
  error_ = std::move(result.error);
  responseCode_ = result.responseCode;
  responseHeaders_ = std::move(result.headers);
  bytes_ = std::move(result.body);
  downloaded_.store(bytes_.size(), std::memory_order_relaxed);
  // Comes last: whoever sees the request done may read the results at once.
  MarkDone();
}

void WebRequest::SetTransferProgress(float download, float upload, uint64_t downloaded) {
  // The byte count goes first: a reader that sees the new progress then
  // reads the bytes that make it, never the count of an earlier call.
  downloaded_.store(downloaded, std::memory_order_relaxed);
  upload_.store(upload, std::memory_order_relaxed);
  SetProgress(download);
}

}  // namespace tessera::engine
