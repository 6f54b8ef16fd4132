#pragma once
// The sample game server: speaks the client's frames (2-byte big-endian
// length, scrambled payload) with the key and mask of settings/net.json, and
// answers the demo protocol of proto/demo.proto — login, move, chat, and
// notifications of players entering and leaving one shared map.
//
// It listens on a loopback address only. One thread runs it (Run); Stop may
// be called from any thread.

#include <cstdint>
#include <memory>
#include <string>

#include "net/net_settings.h"

namespace tessera::samples {

class DemoServer {
 public:
  static constexpr int MAP_WIDTH = 64;
  static constexpr int MAP_HEIGHT = 64;
  static constexpr std::uint32_t MAP_ID = 1;

  struct Options {
    std::string host = "127.0.0.1";  // a loopback address ("127.0.0.1", "::1", "localhost")
    int port = 0;                    // 0: any free port
    NetSettings settings = BuiltInNetSettings();
    bool verbose = false;            // one line per connection and request on stdout
  };

  // Binds and listens; throws std::invalid_argument for a host that is not a
  // loopback address and std::system_error when the port cannot be bound.
  explicit DemoServer(Options options);
  ~DemoServer();
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

  int port() const;
  // Serves until Stop.
  void Run();
  void Stop();

  struct State;

 private:
  std::unique_ptr<State> _state;
};

}  // namespace tessera::samples
