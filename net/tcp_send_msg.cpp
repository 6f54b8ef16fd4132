/*
 * Takes outgoing frame records from one process-wide pool and returns them cleared, after their
 * buffers have gone back to the buffer pool.
 */
#include "net/tcp_send_msg.h"

namespace tessera {

TcpRecordPool<TcpSendMsg>& TcpSendMsg::msgQueue() {
  static TcpRecordPool<TcpSendMsg> pool(256);
  return pool;
}

std::unique_ptr<TcpSendMsg> TcpSendMsg::Get() { return msgQueue().Get(); }

void TcpSendMsg::Recycle(std::unique_ptr<TcpSendMsg> msg) {
  if (!msg) return;
  TcpCacheBuffer::Recycle(std::move(msg->data));
  msg->data = {};
  msg->length = 0;
  msgQueue().Put(std::move(msg));
}

}  // namespace tessera
