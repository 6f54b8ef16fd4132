/*
 * Moves length-framed messages over one TCP socket with asio, without a thread of its own:
 * handlers run only while Poll, Wait or ListenAgain runs the context. Each read appends raw bytes
 * to Io's received text; TakeMessage moves them into inbox_ and cuts off one complete body per
 * call. Send writes at once and blocks until done. A failed read or write sets closed, which
 * open() reports, and ListenAgain then readies a listening channel for another connection.
 */
#include "debugger/dap_channel.h"

#include <asio.hpp>

#include <array>
#include <charconv>

namespace tessera::debugger {

// The handlers capture this, so an Io must keep its address while an operation is pending;
// unique_ptr ownership ensures that when the channel is built.
struct DapChannel::Io {
  asio::io_context context;
  asio::ip::tcp::socket socket{context};
  std::optional<asio::ip::tcp::acceptor> acceptor;
  std::array<char, 16384> buffer{};
  std::string received;
  bool connected = false;
  bool closed = false;

  void Read() {
    socket.async_read_some(asio::buffer(buffer), [this](const asio::error_code& ec, std::size_t n) {
      if (ec) {
        closed = true;
        return;
      }
      received.append(buffer.data(), n);
      Read();
    });
  }
  void Accept() {
    acceptor->async_accept(socket, [this](const asio::error_code& ec) {
      if (ec) return;
      connected = true;
      socket.set_option(asio::ip::tcp::no_delay(true));
      Read();
    });
  }
  void RunFor(std::chrono::milliseconds wait) {
    // A context that has run out of work stays stopped and runs no handler until it is restarted.
    if (context.stopped()) context.restart();
    if (wait.count() <= 0) {
      context.poll();
    } else {
      // Sleeps until one handler has run or the time is up; the poll then runs whatever else is
      // ready.
      context.run_one_for(wait);
      context.poll();
    }
  }
};

DapChannel::DapChannel(std::unique_ptr<Io> io) : io_(std::move(io)) {}
// Defined here, where Io is complete, because unique_ptr needs the full type to delete it.
DapChannel::~DapChannel() = default;

std::unique_ptr<DapChannel> DapChannel::Listen(std::uint16_t port, std::string& error) {
  auto io = std::make_unique<Io>();
  asio::error_code ec;
  asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  io->acceptor.emplace(io->context);
  if (io->acceptor->open(endpoint.protocol(), ec); !ec) {
    io->acceptor->set_option(asio::socket_base::reuse_address(true), ec);
    io->acceptor->bind(endpoint, ec);
    if (!ec) io->acceptor->listen(1, ec);
  }
  if (ec) {
    error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message();
    return nullptr;
  }
  io->Accept();
  return std::unique_ptr<DapChannel>(new DapChannel(std::move(io)));
}

std::unique_ptr<DapChannel> DapChannel::Connect(const std::string& host, std::uint16_t port, std::string& error) {
  auto io = std::make_unique<Io>();
  asio::error_code ec;
  asio::ip::tcp::resolver resolver(io->context);
  auto endpoints = resolver.resolve(host, std::to_string(port), ec);
  if (!ec) asio::connect(io->socket, endpoints, ec);
  if (ec) {
    error = "cannot connect to " + host + ":" + std::to_string(port) + ": " + ec.message();
    return nullptr;
  }
  io->socket.set_option(asio::ip::tcp::no_delay(true));
  io->connected = true;
  io->Read();
  return std::unique_ptr<DapChannel>(new DapChannel(std::move(io)));
}

std::uint16_t DapChannel::port() const {
  asio::error_code ec;
  // The acceptor knows the port that was bound, so a request for port 0 yields the one picked.
  if (io_->acceptor) return io_->acceptor->local_endpoint(ec).port();
  return io_->socket.local_endpoint(ec).port();
}

bool DapChannel::connected() const { return io_->connected; }
bool DapChannel::open() const { return !io_->closed; }

std::optional<std::string> DapChannel::TakeMessage() {
  inbox_ += io_->received;
  io_->received.clear();
  const auto headerEnd = inbox_.find("\r\n\r\n");
  if (headerEnd == std::string::npos) return std::nullopt;
  constexpr std::string_view kLength = "Content-Length:";
  std::size_t length = 0;
  bool found = false;
  for (std::size_t line = 0; line < headerEnd;) {
    std::size_t eol = inbox_.find("\r\n", line);
    if (eol == std::string::npos || eol > headerEnd) eol = headerEnd;
    std::string_view text(inbox_.data() + line, eol - line);
    if (text.substr(0, kLength.size()) == kLength) {
      text.remove_prefix(kLength.size());
      while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
      found = std::from_chars(text.data(), text.data() + text.size(), length).ec == std::errc();
    }
    line = eol + 2;
  }
  if (!found) {  // a header without a length cannot be framed: drop it
    inbox_.erase(0, headerEnd + 4);
    return std::nullopt;
  }
  // For "Content-Length: 5" and the body hello, headerEnd is 17, the body starts at 21 and 26
  // bytes are needed. Until they are there, the header stays in inbox_ and is parsed again on the
  // next call.
  if (inbox_.size() < headerEnd + 4 + length) return std::nullopt;
  std::string body = inbox_.substr(headerEnd + 4, length);
  inbox_.erase(0, headerEnd + 4 + length);
  return body;
}

std::optional<std::string> DapChannel::Poll() {
  // One read can bring several messages, so buffered ones go out before the socket is polled.
  if (auto message = TakeMessage()) return message;
  io_->RunFor(std::chrono::milliseconds(0));
  return TakeMessage();
}

std::optional<std::string> DapChannel::Wait(std::chrono::milliseconds wait) {
  if (auto message = TakeMessage()) return message;
  // Tested after the buffer, so a complete message that arrived before the close is still
  // delivered.
  if (io_->closed) return std::nullopt;
  io_->RunFor(wait);
  return TakeMessage();
}

bool DapChannel::ListenAgain() {
  if (!io_->acceptor) return false;
  asio::error_code ec;
  io_->socket.close(ec);
  // The closed socket's last read may still be queued: let it finish first.
  io_->RunFor(std::chrono::milliseconds(0));
  io_->socket = asio::ip::tcp::socket(io_->context);
  io_->received.clear();
  inbox_.clear();
  io_->connected = false;
  // Cleared only after the aborted read has run: its handler sets closed and would mark the new
  // connection as gone.
  io_->closed = false;
  io_->Accept();
  return true;
}

void DapChannel::Send(std::string_view body) {
  if (!io_->connected || io_->closed) return;
  std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  message += body;
  asio::error_code ec;
  asio::write(io_->socket, asio::buffer(message), ec);
  if (ec) io_->closed = true;
}

}  // namespace tessera::debugger
