#pragma once
// The far end of a test connection: a listening socket on a loopback
// address and the accepted peer, driven by the test thread with blocking
// calls that time out after a few seconds instead of hanging a broken test.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "net/tcp_client.h"

namespace tessera::testing {

class LoopbackPeer {
 public:
  explicit LoopbackPeer(asio::ip::tcp::socket socket);

  void SendRaw(std::span<const std::uint8_t> bytes);
  // Frames and scrambles `payload` as the client's parser does.
  void SendFrame(std::span<const std::uint8_t> payload);
  void SendFrame(std::string_view payload);
  // The next frame's unscrambled payload; nullopt at end of stream or time-out.
  std::optional<std::vector<std::uint8_t>> ReadFrame();
  // True when the client closed its side (reads drain to end of stream).
  bool ReadsEndOfStream();
  // Stops sending (the client sees an orderly close), keeps the socket.
  void ShutdownSend();
  // Closes with a reset instead of an orderly close.
  void Reset();

  asio::ip::tcp::socket& socket() { return _socket; }

 private:
  bool ReadExactly(std::uint8_t* into, std::size_t n);
  asio::ip::tcp::socket _socket;
};

class LoopbackListener {
 public:
  explicit LoopbackListener(const std::string& address = "127.0.0.1");
  int port() const;
  // Waits for the client's connection.
  LoopbackPeer Accept();

 private:
  asio::io_context _io;
  asio::ip::tcp::acceptor _acceptor;
};

// A port on which nothing listens (bound, then closed).
int ClosedLoopbackPort();

// What a callback was given, in order.
struct RecordedEvent {
  TcpEvent tcpEvent;
  std::optional<std::string> data;
  bool operator==(const RecordedEvent&) const = default;
};

class EventRecorder {
 public:
  // Installs a callback on `client` that records into this recorder.
  void Attach(TcpClient& client);
  std::vector<RecordedEvent> events;
  std::vector<std::size_t> callSizes;
};

// Waits until `client` has queued `count` events in total beyond those the
// recorder already has, then delivers them with as many Update calls as it takes.
bool DeliverAtLeast(TcpClient& client, EventRecorder& recorder, std::size_t count);

std::vector<std::uint8_t> Bytes(std::string_view text);

}  // namespace tessera::testing
