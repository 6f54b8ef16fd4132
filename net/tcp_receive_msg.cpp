/*
 * Takes event records from one process-wide pool and returns them cleared, and gives each event
 * code a printable name.
 */
#include "net/tcp_receive_msg.h"

namespace tessera {

TcpRecordPool<TcpReceiveMsg>& TcpReceiveMsg::msgQueue() {
  static TcpRecordPool<TcpReceiveMsg> pool(2048);
  return pool;
}

std::unique_ptr<TcpReceiveMsg> TcpReceiveMsg::Get() { return msgQueue().Get(); }

void TcpReceiveMsg::Recycle(std::unique_ptr<TcpReceiveMsg> msg) {
  if (!msg) return;
  // The buffer goes back first and the fields are reset before Put, because the pool hands a
  // record out again exactly as it was given back.
  TcpCacheBuffer::Recycle(std::move(msg->data));
  msg->data = {};
  msg->length = 0;
  msg->tcpEvent = TcpEvent::None;
  msgQueue().Put(std::move(msg));
}

std::string_view TcpEventName(TcpEvent event) {
  switch (event) {
    case TcpEvent::None: return "None";
    case TcpEvent::ConnnectSuccess: return "ConnnectSuccess";
    case TcpEvent::ConnnectFail: return "ConnnectFail";
    case TcpEvent::SendSuccess: return "SendSuccess";
    case TcpEvent::ReceiveSuccess: return "ReceiveSuccess";
    case TcpEvent::Exception: return "Exception";
    case TcpEvent::Disconnect: return "Disconnect";
    case TcpEvent::SendFail: return "SendFail";
    case TcpEvent::ReceiveFail: return "ReceiveFail";
    case TcpEvent::ReceiveMessage: return "ReceiveMessage";
  }
  // Reached only by a value that matches no enumerator, such as one cast from an integer.
  return "Unknown";
}

}  // namespace tessera
