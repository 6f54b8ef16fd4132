#pragma once
// A plain-http httplib server whose connections pass a HeadGate before an
// answering thread takes them: clients that connect and send nothing, half
// a request or a request one byte at a time are timed out by the gate while
// every other client is answered. Each connection carries one request
// ("Connection: close"), so every request head passes the gate.

#include <httplib.h>

#include <atomic>

#include "testing/head_gate.h"

namespace tessera::testing {

class GatedServer final : public httplib::Server {
 public:
  explicit GatedServer(HeadGate::Limits limits);
  // After binding: lets the kernel queue many connections while the accept
  // loop hands them to the gate (httplib asks for a queue of 5).
  void WidenAcceptQueue();

 private:
  class Pool;
  bool process_and_close_socket(socket_t sock) override;
  void Answer(socket_t sock);

  HeadGate::Limits limits_;
  std::atomic<Pool*> pool_{nullptr};
};

}  // namespace tessera::testing
