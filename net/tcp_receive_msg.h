#pragma once
// One event for the script: its code, and data (a pooled payload buffer or
// an error text; empty for none) of which the first `length` bytes count.
// Records are pooled (msgQueue).

#include <memory>

#include "net/tcp_cache_buffer.h"
#include "net/tcp_event.h"
#include "net/tcp_record_pool.h"

namespace tessera {

struct TcpReceiveMsg {
  TcpEvent tcpEvent = TcpEvent::None;
  TcpBytes data;
  int length = 0;

  // Any thread.
  static std::unique_ptr<TcpReceiveMsg> Get();
  // Null is ignored; the buffer returns to TcpCacheBuffer and the record,
  // cleared, to the pool.
  static void Recycle(std::unique_ptr<TcpReceiveMsg> msg);
  static TcpRecordPool<TcpReceiveMsg>& msgQueue();
};

}  // namespace tessera
