#pragma once
// The event codes a TCP connection reports to its script callback; scripts
// receive the number. The names ConnnectSuccess and ConnnectFail are spelled
// with three n; there is no code 3.

#include <cstdint>
#include <string_view>

namespace tessera {

enum class TcpEvent : std::int32_t {
  None = 0,
  ConnnectSuccess = 1,  // connection established
  ConnnectFail = 2,     // name lookup or connect failed; data = error text
  SendSuccess = 4,      // not raised
  ReceiveSuccess = 5,   // not raised
  Exception = 6,        // arming or completing a receive, or closing, failed; data = error text
  Disconnect = 7,       // the server closed the connection in an orderly way; no data
  SendFail = 8,         // a send could not be started or did not complete; data = error text
  ReceiveFail = 9,      // not raised
  ReceiveMessage = 255, // one received frame; data = its payload
};

// "ConnnectSuccess", ... ; "Unknown" for other values.
std::string_view TcpEventName(TcpEvent event);

}  // namespace tessera
