#include "net/tcp_connection.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <string>

#include <asio/bind_allocator.hpp>
#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

namespace tessera {

TcpConnection::TcpConnection(asio::io_context& io, std::shared_ptr<TcpEventQueue> events)
    : _io(io), _events(std::move(events)), _socket(io) {
  _inFlight.reserve(MAX_GATHER);
}

TcpConnection::~TcpConnection() {
  for (auto& msg : _inFlight) TcpSendMsg::Recycle(std::move(msg));
  DropQueuedFrames();
}

void TcpConnection::Open(const asio::ip::tcp& protocol) { _socket.open(protocol); }

void TcpConnection::StartConnect(asio::ip::tcp::resolver::results_type endpoints) {
  asio::post(_io, [self = shared_from_this(), endpoints = std::move(endpoints)] {
    if (self->_closed.load()) return;
    asio::async_connect(self->_socket, endpoints,
                        [self](const asio::error_code& ec, const asio::ip::tcp::endpoint&) { self->OnConnect(ec); });
  });
}

void TcpConnection::OnConnect(const asio::error_code& ec) {
  if (_closed.load()) return;
  if (ec) {
    _events->AddFailure(TcpEvent::ConnnectFail, ec.message(), "TcpClient.OnConnect");
  } else if (!_socket.is_open()) {
    _events->AddFailure(TcpEvent::ConnnectFail, "TCP OnConnect Error! socket不存在", "TcpClient.OnConnect");
  } else {
    _connected.store(true);
    _events->Add(TcpEvent::ConnnectSuccess);
  }
  // After a failed connect this reports that there is no connection, so
  // scripts see ConnnectFail followed by Exception.
  Receive();
}

void TcpConnection::Receive() {
  if (!_socket.is_open() || !_connected.load()) {
    // Close clears `_connected` after setting `_closed`: a connection the
    // script closed meanwhile ends quietly, and nothing of it reaches the
    // queue that the client's next connection shares.
    if (_closed.load()) return;
    _events->AddFailure(TcpEvent::Exception, "TCP Receive Error! 未与服务器建立连接", "TcpClient.Receive");
    return;
  }
  _socket.async_read_some(asio::buffer(_receiveBuffer),
                          asio::bind_allocator(HandlerAllocator<int>(_readMemory),
                                               [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                                                 self->OnReceive(ec, n);
                                               }));
}

void TcpConnection::OnReceive(const asio::error_code& ec, std::size_t bytes) {
  if (_released.load() || _closed.load()) return;
  if (!_socket.is_open() || !_connected.load()) {
    if (_closed.load()) return;
    _events->AddFailure(TcpEvent::Exception, "TCP OnReceive Error! 当前未连接到服务器", "TcpClient.OnReceive");
    return;
  }
  if (ec == asio::error::eof) {
    // The server closed its side: report it once and stop receiving, rather
    // than re-arming a receive that completes with nothing for ever.
    _connected.store(false);
    _events->Add(TcpEvent::Disconnect);
    return;
  }
  if (ec) {
    _connected.store(false);
    _events->AddFailure(TcpEvent::Exception, ec.message(), "TcpClient.OnReceive");
    return;
  }
  if (bytes > 0) {
    const bool parsed = _parser.ReceiveFrames(std::span(_receiveBuffer).first(bytes), [this](TcpBytes&& payload, int n) {
      _events->Add(TcpEvent::ReceiveMessage, std::move(payload), n);
    });
    if (!parsed) {
      _events->AddFailure(TcpEvent::Exception, "TCP OnReceive Error! 数据解析器已释放", "TcpClient.OnReceive");
      return;
    }
  }
  if (_events->Full()) {
    // Paused first, then looked again: a main thread that drained the queue
    // meanwhile either sees the flag and resumes, or this sees the room.
    _receivePaused.store(true);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (_events->Full() || !_receivePaused.exchange(false)) return;
  }
  Receive();
}

void TcpConnection::ResumeReceiving() {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (!_receivePaused.load() || _events->Full() || !_receivePaused.exchange(false)) return;
  asio::post(_io, [self = shared_from_this()] {
    if (self->_released.load() || self->_closed.load()) return;
    self->Receive();
  });
}

void TcpConnection::QueueSend(std::unique_ptr<TcpSendMsg> msg) {
  // Only this (the main) thread queues frames, so with nothing queued and
  // the writer free the frame can go to the socket at once, without waking
  // the I/O thread. The I/O thread meanwhile only receives on the socket;
  // the kernel lets one thread send while another receives.
  if (_sendQueue.Count() == 0 && !_writeScheduled.exchange(true)) {
    if (SendNow(*msg)) {
      TcpSendMsg::Recycle(std::move(msg));
      _writeScheduled.store(false);
      return;
    }
    if (msg->length == 0) {  // failed, and reported
      TcpSendMsg::Recycle(std::move(msg));
      _writeScheduled.store(false);
      return;
    }
    _sendQueue.Enqueue(std::move(msg));  // the rest waits for the socket to drain
  } else {
    _sendQueue.Enqueue(std::move(msg));
    // The I/O thread takes queued frames while it holds the writer; if it
    // let go before seeing this one, start it again.
    if (_writeScheduled.exchange(true)) return;
  }
  asio::post(_io, asio::bind_allocator(HandlerAllocator<int>(_wakeMemory),
                                       [self = shared_from_this()] { self->StartWrite(); }));
}

bool TcpConnection::SendNow(TcpSendMsg& msg) {
  const std::uint8_t* data = msg.data.data();
  std::size_t left = static_cast<std::size_t>(msg.length);
  while (left > 0) {
    const ssize_t sent = ::send(_socket.native_handle(), data, left, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      data += sent;
      left -= static_cast<std::size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    _connected.store(false);
    _events->AddFailure(TcpEvent::SendFail, std::error_code(errno, std::system_category()).message(),
                        "TcpClient.Send");
    msg.length = 0;
    return false;
  }
  if (left == 0) return true;
  // Keep what the socket did not take at the front of the buffer.
  std::memmove(msg.data.data(), data, left);
  msg.length = static_cast<int>(left);
  return false;
}

void TcpConnection::StartWrite() {
  for (;;) {
    if (_closed.load()) {
      DropQueuedFrames();
      _writeScheduled.store(false);
      return;
    }
    std::size_t count = 0;
    while (count < MAX_GATHER) {
      auto msg = _sendQueue.Dequeue();
      if (!msg) break;
      _gather[count++] = asio::buffer((*msg)->data.data(), static_cast<std::size_t>((*msg)->length));
      _inFlight.push_back(std::move(*msg));
    }
    if (count == 0) {
      _writeScheduled.store(false);
      // A frame queued after the queue looked empty but before the flag
      // dropped found the flag still set; take it now.
      if (_sendQueue.Count() == 0 || _writeScheduled.exchange(true)) return;
      continue;
    }
    if (!_socket.is_open() || !_connected.load()) {
      for (auto& msg : _inFlight) {
        TcpSendMsg::Recycle(std::move(msg));
        _events->AddFailure(TcpEvent::SendFail, "TCP OnSend Error! 没有连接到服务器", "TcpClient.OnSend");
      }
      _inFlight.clear();
      continue;
    }
    asio::async_write(_socket, std::span<const asio::const_buffer>(_gather.data(), count),
                      asio::bind_allocator(HandlerAllocator<int>(_writeMemory),
                                           [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                                             self->OnWrite(ec);
                                           }));
    return;
  }
}

void TcpConnection::OnWrite(const asio::error_code& ec) {
  const std::size_t frames = _inFlight.size();
  for (auto& msg : _inFlight) TcpSendMsg::Recycle(std::move(msg));
  _inFlight.clear();
  if (!_closed.load() && ec) {
    _connected.store(false);
    for (std::size_t i = 0; i < frames; ++i) _events->AddFailure(TcpEvent::SendFail, ec.message(), "TcpClient.OnSend");
  }
  StartWrite();
}

void TcpConnection::Close() {
  if (_closed.exchange(true)) return;
  _connected.store(false);
  asio::post(_io, [self = shared_from_this()] { self->CloseNow(); });
}

void TcpConnection::CloseNow() {
  _parser.Release();
  if (_socket.is_open()) {
    asio::error_code ignored;
    _socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);  // not connected: nothing to shut down
    asio::error_code ec;
    _socket.close(ec);
    if (ec) _events->AddFailure(TcpEvent::Exception, ec.message(), "TcpClient.Close");
  }
  DropQueuedFrames();
}

void TcpConnection::DropQueuedFrames() {
  while (auto msg = _sendQueue.Dequeue()) TcpSendMsg::Recycle(std::move(*msg));
}

}  // namespace tessera
