#pragma once
// A connection's events waiting for its script callback, oldest first
// (`recvQueue`). The I/O thread adds, the main thread takes. Records and
// their buffers are pooled; whatever is still queued when the queue goes
// away is recycled.
//
// Threads: any.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>

#include "net/tcp_receive_msg.h"
#include "net/tcp_safe_queue.h"

namespace tessera {

class TcpEventQueue {
 public:
  static constexpr std::size_t INITIAL_CAPACITY = 2048;
  // Beyond either, the connection stops reading its socket until the
  // scripts have taken events (see Full).
  static constexpr std::size_t DEFAULT_MAX_FRAMES = 10000;
  static constexpr std::size_t DEFAULT_MAX_BYTES = 8 * 1024 * 1024;

  TcpEventQueue() = default;
  ~TcpEventQueue();
  TcpEventQueue(const TcpEventQueue&) = delete;
  TcpEventQueue& operator=(const TcpEventQueue&) = delete;

  // `AddReceiveMsg`: queues one event whose first `length` bytes of `data`
  // count (empty data: the event has none).
  void Add(TcpEvent tcpEvent, TcpBytes data = {}, int length = 0);
  // `PrintException`: queues `tcpEvent` with the UTF-8 text as its data and
  // hands the error line "{text}\n{where}" to the logging facade's
  // main-thread queue.
  void AddFailure(TcpEvent tcpEvent, std::string_view text, std::string_view where);

  std::unique_ptr<TcpReceiveMsg> Take();
  std::size_t Count() const { return _queue.Count(); }
  // The data bytes of the queued events.
  std::size_t Bytes() const { return _bytes.load(); }

  // Limits of the queue (0 counts as 1). Events are never refused: the
  // reader asks Full and holds back instead.
  void SetLimits(std::size_t maxFrames, std::size_t maxBytes);
  std::size_t maxFrames() const { return _maxFrames.load(); }
  std::size_t maxBytes() const { return _maxBytes.load(); }
  bool Full() const { return Count() >= _maxFrames.load() || Bytes() >= _maxBytes.load(); }
  // Recycles every queued event.
  void Clear();

  // Blocks until at least `count` events are queued or `timeout` passed;
  // true when they are. For tools and tests: the game never waits.
  bool WaitForCount(std::size_t count, std::chrono::milliseconds timeout);

 private:
  TcpSafeQueue<std::unique_ptr<TcpReceiveMsg>> _queue{INITIAL_CAPACITY};
  std::atomic<std::size_t> _bytes{0};
  std::atomic<std::size_t> _maxFrames{DEFAULT_MAX_FRAMES};
  std::atomic<std::size_t> _maxBytes{DEFAULT_MAX_BYTES};
  std::atomic<int> _waiters{0};
  std::mutex _waitMutex;
  std::condition_variable _arrived;
};

}  // namespace tessera
