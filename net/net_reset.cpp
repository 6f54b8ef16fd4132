/*
 * Adds the "net" reset hook behind a process-wide once_flag, so repeated calls add no second hook;
 * the hook resets the cipher and empties shared pools.
 */
#include "net/net_reset.h"

#include <mutex>

#include "engine/engine.h"
#include "net/tcp_cache_buffer.h"
#include "net/tcp_parser.h"
#include "net/tcp_receive_msg.h"
#include "net/tcp_send_msg.h"

namespace tessera {

void RegisterNetResetHook() {
  static std::once_flag once;
  std::call_once(once, [] {
    engine::Engine::AddResetHook("net", [] {
      TcpParser::ResetCipher();
      TcpCacheBuffer::Clear();
      TcpSendMsg::msgQueue().Clear();
      TcpReceiveMsg::msgQueue().Clear();
    });
  });
}

}  // namespace tessera
