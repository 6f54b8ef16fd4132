#pragma once
// WebRequest: the engine's web request (http, https and file URLs) over
// libcurl, as an AsyncOperation that routines can co_await:
//
//   auto request = WebRequest::Get(url);
//   request->SetRequestHeader("Accept", "application/json");
//   co_await request->Send();
//   if (request->error()) ... else use request->text();
//
// Threads: create, configure, send, abort and read a request on the main
// thread. The transfer runs on the web transport thread (web_transport.h);
// its result is handed to the main thread through the engine's main-thread
// queue, so isDone() turns true, and the results appear, only at the start
// of a frame (Engine::Step), never in the middle of one. progress(),
// uploadProgress() and downloadedBytes() move while the transfer runs and
// may be read at any time.
//
// Errors: error() is set for transport failures (no connection, name not
// resolved, connection dropped, time-outs, a body larger than the limit,
// an unreadable file) and for an aborted request. An HTTP error status is a
// completed request with that responseCode(), unless the options ask for the
// older engine form, where statuses of 400 and above are errors too
// ("404 Not Found").
//
// Redirects are followed (http and https only, at most 10).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/routine/routine.h"

namespace tessera::engine {

using WebHeaders = std::vector<std::pair<std::string, std::string>>;

// Where a streamed body goes instead of memory. Write runs on the transport
// thread, in arrival order; false fails the request with failure().
class WebBodySink {
 public:
  virtual ~WebBodySink() = default;
  // Before the first Write: the final response's status and headers
  // (a resumed body must know whether it got the rest or all of it).
  virtual bool Begin(long /*status*/, const WebHeaders& /*headers*/) { return true; }
  virtual bool Write(std::span<const uint8_t> bytes) = 0;
  virtual std::string failure() const = 0;
};

struct WebRequestOptions {
  // HTTP statuses of 400 and above also set error() ("<code> <reason>").
  bool httpStatusIsError = false;
  // Fail when fewer than `lowSpeedLimit` bytes per second arrive during
  // `lowSpeedSeconds` seconds (both must be set; 0 = off).
  long lowSpeedLimit = 0;
  long lowSpeedSeconds = 0;
  // Whole transfer and connection phase, in milliseconds (0 = no limit /
  // libcurl's default).
  long timeoutMs = 0;
  long connectTimeoutMs = 0;
  // Open a new connection and close it afterwards instead of reusing one.
  bool freshConnection = false;
  // A larger body fails the request (a hostile server cannot make the
  // client allocate without bound).
  size_t maxResponseBytes = size_t(1) << 30;
  // Extra certificate authorities (PEM file) trusted for https.
  std::string caFile;
  // Set: the body is handed to it as it arrives and bytes() stays empty.
  std::shared_ptr<WebBodySink> bodySink;
};

class WebRequest : public AsyncOperation, public std::enable_shared_from_this<WebRequest> {
 public:
  struct PrivateTag {
   private:
    friend class WebRequest;
    PrivateTag() = default;
  };

  static std::shared_ptr<WebRequest> Get(std::string url);
  // A POST of `body` with the given Content-Type.
  static std::shared_ptr<WebRequest> Post(std::string url, std::vector<uint8_t> body,
                                          std::string contentType = "application/octet-stream");

  WebRequest(PrivateTag, std::string method, std::string url, std::vector<uint8_t> body);
  ~WebRequest() override;
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  const std::string& method() const { return method_; }
  const std::string& url() const { return url_; }
  const WebHeaders& requestHeaders() const { return headers_; }
  const std::vector<uint8_t>& requestBody() const { return body_; }

  // Before Send. A header of the same name (any case) is replaced; an empty
  // value removes a header libcurl would send on its own ("Accept", "Expect").
  void SetRequestHeader(std::string name, std::string value);
  // Connects to `address` for `host`:`port` instead of asking the resolver
  // (the Host header and TLS name stay those of the URL).
  void AddResolve(std::string host, int port, std::string address);
  WebRequestOptions& options() { return options_; }

  // Starts the transfer and returns this request, so that `co_await
  // request->Send()` waits for it. Without an engine the request is done at
  // once with an error. A second call does nothing.
  std::shared_ptr<WebRequest> Send();
  // Stops a running transfer: the request is done at once with the error
  // "Request aborted". Does nothing once done.
  void Abort();
  // Releases the request's transfer (aborts it when it still runs).
  void Dispose() { Abort(); }
  bool isSent() const { return sent_; }

  // Progress of the body download from 0 to 1 (0 while the length is
  // unknown; below 1 until done, 1 once done) and of the upload.
  float downloadProgress() const { return progress(); }
  float uploadProgress() const;
  // Body bytes received so far.
  uint64_t downloadedBytes() const { return downloaded_.load(std::memory_order_relaxed); }

  // Results, valid once isDone().
  const std::optional<std::string>& error() const { return error_; }
  // The HTTP status (0 for file URLs and transport failures).
  long responseCode() const { return responseCode_; }
  const WebHeaders& responseHeaders() const { return responseHeaders_; }
  // The first response header of that name (any case), or nullopt.
  std::optional<std::string_view> GetResponseHeader(std::string_view name) const;
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::string_view text() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }
  // Moves the body out (bytes() is empty afterwards).
  std::vector<uint8_t> TakeBytes() { return std::exchange(bytes_, {}); }

  // The transport's report of an ended transfer (main thread).
  struct Result {
    std::optional<std::string> error;
    long responseCode = 0;
    WebHeaders headers;
    std::vector<uint8_t> body;
  };

 private:
  friend class WebTransport;
  void Finish(Result result);  // main thread; ignored once done
  void SetTransferProgress(float download, float upload, uint64_t downloaded);  // transport thread

  std::string method_;
  std::string url_;
  std::vector<uint8_t> body_;
  WebHeaders headers_;
  std::vector<std::string> resolve_;
  WebRequestOptions options_;
  bool sent_ = false;
  uint64_t transferId_ = 0;

  std::atomic<float> upload_{0.0f};
  std::atomic<uint64_t> downloaded_{0};

  std::optional<std::string> error_;
  long responseCode_ = 0;
  WebHeaders responseHeaders_;
  std::vector<uint8_t> bytes_;
};

}  // namespace tessera::engine
