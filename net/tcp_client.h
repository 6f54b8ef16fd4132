#pragma once
// One TCP connection to a game server, created and driven by scripts.
// Connect resolves the name (blocking) and connects asynchronously; Send
// frames and scrambles a payload and queues it for the socket; every
// outcome (connected, failed, each received payload) becomes an event in
// the client's queue, and Update hands up to 100 queued events to the
// callback in one call, oldest first, on the main thread.
//
// Threads: every member on the main thread. Socket work completes on the
// shared I/O thread (NetIoContext) and reaches the main thread only through
// the event queue and the logging facade's main-thread queue.
//
// Ownership: made by New() and held by shared_ptr — by the script handle
// and by the NetworkManager, which pumps it every frame until the frame
// step after Release().

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "net/tcp_event.h"

namespace tessera {

class NetIoContext;
class TcpConnection;
class TcpEventQueue;
struct TcpReceiveMsg;

// One delivered event. `data` is null for events without data; the bytes are
// valid only during the callback.
struct TcpEventView {
  TcpEvent tcpEvent = TcpEvent::None;
  const std::uint8_t* data = nullptr;
  int length = 0;

  bool hasData() const { return data != nullptr; }
  std::span<const std::uint8_t> bytes() const { return {data, static_cast<std::size_t>(length)}; }
  std::string_view text() const { return {reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)}; }
};

// Receives a client's events; the script binding adapts it to a Lua
// function. Called on the main thread only. An exception thrown out of
// OnEvents is logged as an error with its message; the events of that call
// are consumed either way.
class TcpClientCallback {
 public:
  virtual ~TcpClientCallback() = default;
  virtual void OnEvents(std::span<const TcpEventView> events) = 0;
};

class TcpClient : public std::enable_shared_from_this<TcpClient> {
 public:
  static constexpr int BUFFER_SIZE = 8192;
  static constexpr int MAX_EVENTS_PER_UPDATE = 100;

  // Creates a client and registers it with NetworkManager::Instance (when
  // there is one).
  static std::shared_ptr<TcpClient> New();

  struct PrivateTag {
   private:
    friend class TcpClient;
    PrivateTag() = default;
  };
  explicit TcpClient(PrivateTag);
  ~TcpClient();  // closes the connection; queued events are dropped
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  // Replaces (and so disposes) the previous callback. Events stay queued
  // while there is none.
  void SetCallback(std::shared_ptr<TcpClientCallback> callback);
  void SetCallback(std::function<void(std::span<const TcpEventView>)> callback);

  // Starts connecting to `ip` (a host name or an address) and `port`. Closes
  // a previous connection first, which also drops the callback. Returns
  // nullopt when the connect was started, else the failure text (also
  // queued as ConnnectFail). The name lookup blocks.
  std::optional<std::string> Connect(std::string_view ip, int port);

  // The socket exists and is connected (false again once the connection
  // failed or the server closed it).
  bool isConnected() const;
  bool IsConnected() const { return isConnected(); }

  // Frames and sends one payload (1 to 65535 bytes). Failures are queued as
  // SendFail: not connected, or a payload that makes no frame.
  void Send(std::span<const std::uint8_t> payload);

  // Delivers up to MAX_EVENTS_PER_UPDATE queued events in one callback call.
  // Nothing after Release, without a callback or without events.
  void Update();

  // Closes the connection now and drops the callback; the client stays
  // registered with the manager.
  void Close();
  // Marks the client closed (no more delivery, no more receiving) and asks
  // the manager to close and forget it at its next frame step.
  void Release();

  // Queues one event, as the connection does (any thread).
  void AddReceiveMsg(TcpEvent tcpEvent, std::span<const std::uint8_t> data = {});

  int frameProcessCount = 20;  // kept for scripts; delivery is capped at 100 per call
  const std::string& serverIp() const { return _serverIp; }
  int serverPort() const { return _serverPort; }
  bool isClosed() const { return _isClosed; }

  // Events waiting for delivery, and their data bytes.
  std::size_t QueuedEventCount() const;
  std::size_t QueuedEventBytes() const;

  // When the queued events reach either limit, the connection stops reading
  // the socket until Update has delivered some (the server's sends then wait
  // in TCP); nothing is dropped or reordered. The queue may pass a limit by
  // what one socket read brings (BUFFER_SIZE bytes).
  void SetQueueLimits(std::size_t maxFrames, std::size_t maxBytes);
  std::size_t maxQueuedFrames() const;
  std::size_t maxQueuedBytes() const;
  // Blocks until at least `count` events are queued or `timeout` passed. For
  // tools and tests: the game never waits.
  bool WaitForEvents(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  std::shared_ptr<NetIoContext> _io;  // first member: outlives the connection's socket
  std::shared_ptr<TcpEventQueue> _events;
  std::shared_ptr<TcpConnection> _connection;
  std::shared_ptr<TcpClientCallback> _luaCallback;
  std::string _serverIp;
  int _serverPort = 0;
  bool _isClosed = false;
  bool _delivering = false;  // inside the callback: a nested Update does nothing
  std::unique_ptr<std::unique_ptr<TcpReceiveMsg>[]> _batch;
  std::unique_ptr<TcpEventView[]> _views;
};

}  // namespace tessera
