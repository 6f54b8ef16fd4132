/*
 * Holds a transfer's body and inflates it in place, with isDone_ handing the body over between the
 * main thread and the worker.
 */
#include "io/http/request.h"

#include "engine/engine.h"
#include "io/deflate_codec.h"

namespace tessera {

Request::Request(std::string method, std::string url, std::optional<HeaderTable> headers)
    : httpMethod(std::move(method)), url(std::move(url)), headers_(std::move(headers)) {}

Request::HeaderTable& Request::EnsureHeaders() {
  if (!headers_) headers_.emplace();
  return *headers_;
}

std::vector<uint8_t> Request::TakeBytes() { return isDone() ? std::exchange(bytes_, {}) : std::vector<uint8_t>{}; }

void Request::Uncompress() {
  if (sent_) throw std::logic_error("Request has already completed.");
  sent_ = true;
  // Cleared before the job is submitted, so bytes() and TakeBytes() give nothing from the moment a
  // worker may touch the body.
  isDone_.store(false, std::memory_order_release);
  auto job = [self = shared_from_this()] {
    try {
      self->bytes_ = InflateStream(StreamFormat::Zlib, self->bytes_);
    } catch (...) {
      // Keeping the exception here lets the store below still run, which ends the caller's wait on
      // isDone().
      self->exception_ = std::current_exception();
    }
    self->isDone_.store(true, std::memory_order_release);
  };
  if (engine::Engine* engine = engine::Engine::TryCurrent()) {
    engine->workers().Submit(std::move(job));
  } else {
    job();
  }
}

}  // namespace tessera
