/*
 * Puts a gate between httplib's accept loop and its answering threads. An accepted connection goes
 * to the gate through process_and_close_socket; once the gate admits it, a callback queues Answer
 * on the pool, which runs httplib's request handling over a SocketStream and then closes the
 * socket. The pool pointer is set when httplib asks for its task queue, before a connection can
 * reach the gate.
 */
#include "testing/gated_server.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

namespace tessera::testing {
namespace {

// The timeout has millisecond resolution: 5 s and 250000 us give 5250 ms, and less than 1000 us
// rounds down to 0. A wait broken by a signal starts again with the full time. An error or hang-up
// also counts as ready, which leaves it to the following socket call to report.
bool WaitFor(int socket, short events, time_t seconds, time_t microseconds) {
  pollfd fd{socket, events, 0};
  const int timeout = int(seconds * 1000 + microseconds / 1000);
  int n = 0;
  do {
    n = ::poll(&fd, 1, timeout);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

void AddressOf(int socket, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int rc = peer ? ::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length)
                      : ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  if (rc != 0) return;
  std::array<char, NI_MAXHOST> host{};
  std::array<char, NI_MAXSERV> service{};
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host.data(), host.size(), service.data(),
                    service.size(), NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host.data();
    port = std::atoi(service.data());
  }
}

// The connection as httplib reads and writes it, with a small read buffer
// (the request line reader takes a byte at a time).
class SocketStream final : public httplib::Stream {
 public:
  SocketStream(int socket, time_t readSeconds, time_t readMicros, time_t writeSeconds, time_t writeMicros)
      : socket_(socket), readSeconds_(readSeconds), readMicros_(readMicros), writeSeconds_(writeSeconds),
        writeMicros_(writeMicros) {}

  bool is_readable() const override {
    // Bytes already buffered are no longer in the kernel, so poll alone could time out with data
    // at hand.
    return begin_ < end_ || WaitFor(socket_, POLLIN, readSeconds_, readMicros_);
  }
  bool is_writable() const override { return WaitFor(socket_, POLLOUT, writeSeconds_, writeMicros_); }

  ssize_t read(char* ptr, size_t size) override {
    if (begin_ == end_) {
      if (!WaitFor(socket_, POLLIN, readSeconds_, readMicros_)) return -1;
      ssize_t n = 0;
      do {
        n = ::recv(socket_, buffer_.data(), buffer_.size(), 0);
      } while (n < 0 && errno == EINTR);
      // 0 means the peer closed its side. The indices stay equal, so the next read asks the socket
      // again.
      if (n <= 0) return n;
      begin_ = 0;
      end_ = size_t(n);
    }
    const size_t taken = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, taken);
    begin_ += taken;
    return ssize_t(taken);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n = 0;
    do {
      // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE, which by
      // default ends the process. The call may send fewer bytes than asked, and the count goes
      // back to the caller.
      n = ::send(socket_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { AddressOf(socket_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { AddressOf(socket_, false, ip, port); }
  socket_t socket() const override { return socket_; }

 private:
  int socket_;
  time_t readSeconds_, readMicros_, writeSeconds_, writeMicros_;
  std::array<char, 4096> buffer_{};
  size_t begin_ = 0, end_ = 0;
};

}  // namespace

// httplib's answering threads with the gate in front of them. The gate
// stops first, so it never hands a connection to threads that are gone.
class GatedServer::Pool final : public httplib::TaskQueue {
 public:
  Pool(size_t threads, HeadGate::Limits limits, HeadGate::Admit admit) : threads_(threads), gate_(limits, std::move(admit)) {}
  void enqueue(std::function<void()> fn) override { threads_.enqueue(std::move(fn)); }
  void shutdown() override {
    gate_.Stop();
    threads_.shutdown();
  }
  HeadGate& gate() { return gate_; }

 private:
  // Declared before gate_, so the gate is destroyed first, while the threads still exist.
  httplib::ThreadPool threads_;
  HeadGate gate_;
};

GatedServer::GatedServer(HeadGate::Limits limits) : limits_(limits) {
  new_task_queue = [this]() -> httplib::TaskQueue* {
    // With 16 hardware threads this gives 15, with 4 it gives 8. hardware_concurrency may return
    // 0, and the inner max keeps the subtraction from wrapping.
    const size_t threads = std::max(8u, std::max(std::thread::hardware_concurrency(), 1u) - 1);
    auto pool = std::make_unique<Pool>(threads, limits_, [this](int socket) {
      // pool_ is read when a connection is admitted, since the pool is still being built when this
      // callback is made.
      pool_.load()->enqueue([this, socket] { Answer(socket); });
    });
    pool_ = pool.get();
    return pool.release();  // httplib owns its task queue
  };
}

void GatedServer::WidenAcceptQueue() { ::listen(svr_sock_, SOMAXCONN); }

bool GatedServer::process_and_close_socket(socket_t sock) {
  // Called on an answering thread for each accepted connection: hand it to
  // the gate at once, so the thread is free again.
  pool_.load()->gate().Hold(sock);
  return true;
}

void GatedServer::Answer(socket_t sock) {
  SocketStream stream(sock, read_timeout_sec_, read_timeout_usec_, write_timeout_sec_, write_timeout_usec_);
  bool closed = false;
  // Passing true tells httplib to close after this request, so there is no keep-alive loop and
  // closed need not be looked at.
  process_request(stream, true, closed, nullptr);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

}  // namespace tessera::testing
