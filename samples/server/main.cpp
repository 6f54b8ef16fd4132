// tessera-demo-server: the sample game server on a loopback port.
//
//   tessera-demo-server [--host 127.0.0.1] [--port 0] [--settings settings/net.json] [--verbose]
//
// Prints "listening on HOST:PORT" once it accepts connections (port 0 picks
// a free one) and serves until SIGINT or SIGTERM. Without --settings it uses
// the packet key and mask compiled from settings/net.json.

#include <csignal>
#include <cstdio>
#include <exception>
#include <thread>

#include <CLI/CLI.hpp>
#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>

#include "net/net_settings.h"
#include "samples/server/demo_server.h"

int main(int argc, char** argv) {
  CLI::App app{"The sample game server (demo protocol over the client's frames), loopback only"};
  tessera::samples::DemoServer::Options options;
  std::string settingsPath;
  app.add_option("--host", options.host, "loopback address to listen on")->capture_default_str();
  app.add_option("--port", options.port, "port to listen on; 0 picks a free one")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  app.add_option("--settings", settingsPath, "net settings file (JSON) to read the packet key and mask from");
  app.add_flag("--verbose", options.verbose, "print one line per connection and request");
  CLI11_PARSE(app, argc, argv);

  if (!settingsPath.empty()) {
    auto loaded = tessera::LoadNetSettings(settingsPath);
    if (!loaded) {
      std::fprintf(stderr, "%s\n", loaded.error.c_str());
      return 2;
    }
    options.settings = *loaded.settings;
  }
  try {
    tessera::samples::DemoServer server(options);
    asio::io_context signals;
    asio::signal_set stop(signals, SIGINT, SIGTERM);
    stop.async_wait([&](const asio::error_code&, int) { server.Stop(); });
    std::jthread signalThread([&] { signals.run(); });
    std::printf("listening on %s:%d\n", options.host.c_str(), server.port());
    std::fflush(stdout);
    server.Run();
    signals.stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessera-demo-server: %s\n", e.what());
    return 1;
  }
  return 0;
}
