#pragma once
// One frame on its way to the socket: a pooled buffer (often longer than the
// frame) and the frame's length. Records are pooled (msgQueue).

#include <memory>

#include "net/tcp_cache_buffer.h"
#include "net/tcp_record_pool.h"

namespace tessera {

struct TcpSendMsg {
  TcpBytes data;
  int length = 0;

  // Any thread.
  static std::unique_ptr<TcpSendMsg> Get();
  // Null is ignored; the buffer returns to TcpCacheBuffer and the record,
  // cleared, to the pool.
  static void Recycle(std::unique_ptr<TcpSendMsg> msg);
  static TcpRecordPool<TcpSendMsg>& msgQueue();
};

}  // namespace tessera
