#pragma once
// Request: the record of one transfer of the HTTP services (HttpController,
// SimpleWWW): method, URL, the caller's headers, and the received body,
// which can be inflated in the background on the engine's worker pool.
//
// Threads: main thread, except the decompression job, which owns the body
// until it sets isDone() (last, with release ordering). Always held by
// std::shared_ptr (the job keeps the request alive).

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {

class Request : public std::enable_shared_from_this<Request> {
 public:
  static constexpr std::string_view HTTP_GET_METHOD = "GET";
  static constexpr std::string_view HTTP_POST_METHOD = "POST";
  using HeaderTable = std::map<std::string, std::string>;

  // Connect to `address` for `host`:`port` instead of resolving the host;
  // used for https over the HTTP DNS fallback, where the URL must keep its
  // host name for the certificate check.
  struct AddressOverride {
    std::string host;
    int port = 0;
    std::string address;
  };

  explicit Request(std::string method = std::string(HTTP_GET_METHOD), std::string url = {},
                   std::optional<HeaderTable> headers = std::nullopt);

  std::string httpMethod;
  std::string url;
  const std::string& requestURL() const { return url; }

  // The caller's header table, or null when none was given.
  const HeaderTable* Headers() const { return headers_ ? &*headers_ : nullptr; }
  // The table, created empty when there was none.
  HeaderTable& EnsureHeaders();

  std::optional<AddressOverride> addressOverride;

  // A larger body fails the request; 0 keeps the transport's own limit.
  size_t maxResponseBytes = 0;

  // The last progress value seen by the time-out check.
  float progress = 0;

  // The received body while isDone(), null while decompression runs.
  const std::vector<uint8_t>* bytes() const { return isDone() ? &bytes_ : nullptr; }
  void SetBytes(std::vector<uint8_t> bytes) { bytes_ = std::move(bytes); }
  // Moves the body out; empty while decompression runs.
  std::vector<uint8_t> TakeBytes();

  bool isDone() const { return isDone_.load(std::memory_order_acquire); }
  bool sent() const { return sent_; }
  // The failure of the background decompression, once isDone() again.
  std::exception_ptr exception() const { return isDone() ? exception_ : nullptr; }

  // Inflates the body (one zlib stream) on the worker pool: sets sent(),
  // clears isDone() until the job ends. A second call throws
  // std::logic_error("Request has already completed."). Without an engine
  // the inflation runs at once on the calling thread.
  void Uncompress();

 private:
  std::optional<HeaderTable> headers_;
  std::vector<uint8_t> bytes_;
  std::exception_ptr exception_;
  std::atomic<bool> isDone_{true};
  bool sent_ = false;
};

}  // namespace tessera
