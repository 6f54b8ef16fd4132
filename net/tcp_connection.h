#pragma once
// Internal to TcpClient: the part of one connection that the I/O thread
// works on — the socket, the parser's stream, the receive buffer and the
// outgoing frames. Handlers keep it alive (shared_ptr) until they have run,
// so a completion that races with Close finds valid memory, sees the
// connection closed and ends quietly.
//
// Threads: the socket, the parser and the write state are touched only on
// the I/O thread (everything the main thread asks for is posted there),
// except that the main thread sends a frame straight to the socket when no
// other frame is queued or being written; the flags are atomic. Not for use
// outside net/.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <asio/buffer.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "net/handler_memory.h"
#include "net/tcp_event_queue.h"
#include "net/tcp_parser.h"
#include "net/tcp_safe_queue.h"
#include "net/tcp_send_msg.h"

namespace tessera {

class TcpConnection : public std::enable_shared_from_this<TcpConnection> {
 public:
  static constexpr int BUFFER_SIZE = 8192;
  // Frames handed to one gathered write.
  static constexpr std::size_t MAX_GATHER = 64;

  TcpConnection(asio::io_context& io, std::shared_ptr<TcpEventQueue> events);
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // --- main thread ---
  // Opens the socket for the first address's family; throws std::system_error.
  void Open(const asio::ip::tcp& protocol);
  // Connects to the addresses in order until one accepts.
  void StartConnect(asio::ip::tcp::resolver::results_type endpoints);
  // Queues one frame; frames reach the socket in the order queued.
  void QueueSend(std::unique_ptr<TcpSendMsg> msg);
  // Stops receiving at the next completion (the socket stays open).
  void StopReceiving() { _released.store(true); }
  // Arms the receive again when it was held back by a full event queue and
  // the queue has room now. The held-back data waits in the socket, so the
  // server is slowed down by TCP itself; nothing is dropped.
  void ResumeReceiving();
  // Shuts the socket down and closes it on the I/O thread; frames not yet
  // written are dropped and completions after this are silent.
  void Close();

  bool connected() const { return _connected.load(); }

 private:
  // --- I/O thread ---
  void OnConnect(const asio::error_code& ec);
  void Receive();
  void OnReceive(const asio::error_code& ec, std::size_t bytes);
  // Main thread, while it holds the writer: writes as much of `msg` as the
  // socket takes without blocking. True when all of it went; otherwise the
  // rest is left in `msg`, or `msg.length` is 0 after a failure it reported.
  bool SendNow(TcpSendMsg& msg);
  void StartWrite();
  void OnWrite(const asio::error_code& ec);
  void CloseNow();
  void DropQueuedFrames();

  asio::io_context& _io;
  std::shared_ptr<TcpEventQueue> _events;
  asio::ip::tcp::socket _socket;
  TcpParser _parser;
  std::array<std::uint8_t, BUFFER_SIZE> _receiveBuffer{};

  std::atomic<bool> _connected{false};
  std::atomic<bool> _closed{false};
  std::atomic<bool> _released{false};
  std::atomic<bool> _receivePaused{false};

  TcpSafeQueue<std::unique_ptr<TcpSendMsg>> _sendQueue{256};
  std::atomic<bool> _writeScheduled{false};
  std::vector<std::unique_ptr<TcpSendMsg>> _inFlight;
  std::array<asio::const_buffer, MAX_GATHER> _gather{};

  HandlerMemory _readMemory;
  HandlerMemory _writeMemory;
  HandlerMemory _wakeMemory;
};

}  // namespace tessera
