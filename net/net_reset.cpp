/*
 * Hands one function, as a template argument, to the engine's per-engine reset, so the cipher,
 * cache buffer and both message queues are reset together.
 */
#include "net/net_reset.h"

#include "engine/core/per_engine.h"
#include "net/tcp_cache_buffer.h"
#include "net/tcp_parser.h"
#include "net/tcp_receive_msg.h"
#include "net/tcp_send_msg.h"

namespace tessera {

namespace {

void ResetNetState() {
  TcpParser::ResetCipher();
  TcpCacheBuffer::Clear();
  TcpSendMsg::msgQueue().Clear();
  TcpReceiveMsg::msgQueue().Clear();
}

}  // namespace

void EnlistNetState() { engine::PerEngineReset<&ResetNetState>(); }

}  // namespace tessera
