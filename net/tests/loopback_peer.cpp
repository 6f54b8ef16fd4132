/*
 * Plays the server side of a connection with blocking calls on the test thread, and collects what
 * the client's callback delivers. The listener accepts a socket into a peer, which frames and
 * scrambles through the same process-wide TcpParser state as the client. Events reach a recorder
 * only while the test pumps the client, so a recorder has to be attached before DeliverAtLeast can
 * make progress.
 */
#include "net/tests/loopback_peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <stdexcept>

#include <asio/read.hpp>
#include <asio/write.hpp>

#include "net/tcp_parser.h"

namespace tessera::testing {
namespace {

// Only a guard against a hung test: a crowded machine may take seconds to
// deliver a frame, a working one never a minute.
constexpr int kTimeoutMs = 60'000;

void SetReceiveTimeout(asio::ip::tcp::socket& socket) {
  // timeval holds seconds and microseconds, so 60000 ms becomes {60, 0}.
  timeval tv{kTimeoutMs / 1000, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

LoopbackPeer::LoopbackPeer(asio::ip::tcp::socket socket) : _socket(std::move(socket)) { SetReceiveTimeout(_socket); }

void LoopbackPeer::SendRaw(std::span<const std::uint8_t> bytes) {
  asio::error_code ec;
  asio::write(_socket, asio::buffer(bytes.data(), bytes.size()), ec);
  if (ec) throw std::runtime_error("peer write failed: " + ec.message());
}

void LoopbackPeer::SendFrame(std::span<const std::uint8_t> payload) {
  TcpBytes frame;
  int length = TcpParser::Pack(payload, frame);
  if (length == 0) throw std::runtime_error("peer: payload makes no frame");
  // The pooled buffer may be longer than the frame, so only the returned length is sent: a 5-byte
  // payload goes out as 7 bytes.
  SendRaw(std::span(frame).first(static_cast<std::size_t>(length)));
  TcpCacheBuffer::Recycle(std::move(frame));
}

void LoopbackPeer::SendFrame(std::string_view payload) { SendFrame(Bytes(payload)); }

bool LoopbackPeer::ReadExactly(std::uint8_t* into, std::size_t n) {
  asio::error_code ec;
  asio::read(_socket, asio::buffer(into, n), ec);
  return !ec;
}

std::optional<std::vector<std::uint8_t>> LoopbackPeer::ReadFrame() {
  std::uint8_t header[2];
  if (!ReadExactly(header, 2)) return std::nullopt;
  // The length is big-endian: header bytes 0x01 0x02 give 256 | 2 = 258 payload bytes.
  std::vector<std::uint8_t> payload(static_cast<std::size_t>(header[0] << 8 | header[1]));
  if (!ReadExactly(payload.data(), payload.size())) return std::nullopt;
  // The transform is its own inverse, so this unscrambles, with the key in force now rather than
  // when the frame was packed.
  TcpParser::XorData(payload, 0, static_cast<int>(payload.size()));
  return payload;
}

bool LoopbackPeer::ReadsEndOfStream() {
  std::uint8_t scratch[4096];
  for (;;) {
    asio::error_code ec;
    _socket.read_some(asio::buffer(scratch), ec);
    // A reset counts as closed too, because TCP may answer with one when the client closes while
    // received data is still unread.
    if (ec == asio::error::eof || ec == asio::error::connection_reset) return true;
    if (ec) return false;  // time-out
  }
}

void LoopbackPeer::ShutdownSend() { _socket.shutdown(asio::ip::tcp::socket::shutdown_send); }

void LoopbackPeer::Reset() {
  // Lingering for zero seconds makes close discard unsent data and send a reset instead of the
  // normal FIN.
  _socket.set_option(asio::socket_base::linger(true, 0));
  _socket.close();
}

// Port 0 lets the system pick a free port, which port() reads back.
LoopbackListener::LoopbackListener(const std::string& address)
    : _acceptor(_io, asio::ip::tcp::endpoint(asio::ip::make_address(address), 0)) {}

int LoopbackListener::port() const { return _acceptor.local_endpoint().port(); }

LoopbackPeer LoopbackListener::Accept() {
  // accept itself has no time limit, so poll waits first; a time-out (0) and an error (-1) both
  // throw.
  pollfd fd{_acceptor.native_handle(), POLLIN, 0};
  if (::poll(&fd, 1, kTimeoutMs) != 1) throw std::runtime_error("no connection to accept");
  // The accepted socket runs on this listener's io_context, so the peer must be destroyed before
  // the listener.
  return LoopbackPeer(_acceptor.accept());
}

int ClosedLoopbackPort() {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

void EventRecorder::Attach(TcpClient& client) {
  // The callback holds a pointer to this recorder, which must neither move nor die while the
  // client can still call it.
  client.SetCallback([this](std::span<const TcpEventView> batch) {
    callSizes.push_back(batch.size());
    for (const TcpEventView& e : batch) {
      events.push_back({e.tcpEvent, e.hasData() ? std::optional<std::string>(std::string(e.text())) : std::nullopt});
    }
  });
}

bool DeliverAtLeast(TcpClient& client, EventRecorder& recorder, std::size_t count) {
  const std::size_t target = recorder.events.size() + count;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  while (recorder.events.size() < target) {
    // Recomputed each round because one Update may deliver only part: with 1 event recorded and
    // count 2 the target is 3, so the first wait asks for 2.
    const std::size_t missing = target - recorder.events.size();
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!client.WaitForEvents(missing, std::chrono::milliseconds(kTimeoutMs))) return false;
    client.Update();
  }
  return true;
}

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace tessera::testing
