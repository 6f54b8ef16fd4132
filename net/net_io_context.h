#pragma once
// The asio I/O thread of the server connection: one io_context run by one
// thread, shared by every TcpClient of the process. Clients hold it; the
// thread starts with the first client and ends when the last one is gone.
// Every socket completion of every connection runs on this thread.
//
// Threads: Acquire and the destructor on the main thread. The destructor
// lets the work already posted (closing sockets) finish, then joins.

#include <memory>

namespace asio {
class io_context;
}

namespace tessera {

class NetIoContext {
 public:
  // The running I/O thread, started when no client holds one.
  static std::shared_ptr<NetIoContext> Acquire();

  NetIoContext();
  ~NetIoContext();
  NetIoContext(const NetIoContext&) = delete;
  NetIoContext& operator=(const NetIoContext&) = delete;

  asio::io_context& context();

 private:
  struct State;
  std::unique_ptr<State> _state;
};

}  // namespace tessera
