/*
 * Parks connected sockets until a whole request head can be seen in them. Hold queues a socket
 * under the mutex and writes to an eventfd; the gate's thread wakes in Run, moves the queue into
 * held_ with a deadline, and has Look peek at whatever has news. A complete head goes to admit_,
 * while a refused or overdue one is closed. Threads share arriving_ and stopping_ under the mutex,
 * and Stop ends the loop through the same eventfd.
 */
#include "testing/head_gate.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace tessera::testing {

HeadGate::HeadGate(Limits limits, Admit admit) : limits_(limits), admit_(std::move(admit)) {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (epoll_ < 0 || wake_ < 0) throw std::runtime_error(std::string("head gate: ") + std::strerror(errno));
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = wake_;
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
  thread_ = std::thread([this] { Run(); });
}

HeadGate::~HeadGate() {
  Stop();
  ::close(wake_);
  ::close(epoll_);
}

void HeadGate::Hold(int socket) {
  {
    std::lock_guard lock(mutex_);
    // Once stopping_ is set the thread may have emptied the queue for the last time, so a late
    // socket is closed below instead. The -1 marks that the queue now owns it.
    if (!stopping_) {
      arriving_.push_back(socket);
      socket = -1;
    }
  }
  if (socket >= 0) {
    ::close(socket);
    return;
  }
  const uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
}

void HeadGate::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  const uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
}

HeadGate::Head HeadGate::Look(int socket) const {
  // Peeked, not read: the bytes stay for whoever answers the request.
  std::vector<char> bytes(limits_.maxHeadBytes);
  const ssize_t n = ::recv(socket, bytes.data(), bytes.size(), MSG_PEEK | MSG_DONTWAIT);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Head::Incomplete : Head::Refused;
  if (n == 0) return Head::Refused;  // closed before asking
  if (std::string_view(bytes.data(), size_t(n)).find("\r\n\r\n") != std::string_view::npos) return Head::Complete;
  // A peek that fills the buffer without a blank line cannot complete later. With a limit of
  // 65536, 300 bytes are Incomplete and 65536 are Refused.
  return size_t(n) >= limits_.maxHeadBytes ? Head::Refused : Head::Incomplete;
}

void HeadGate::Drop(int socket) {
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, socket, nullptr);
  held_.erase(socket);
}

void HeadGate::Run() {
  std::vector<epoll_event> events(64);
  for (;;) {
    std::vector<int> arrived;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      arrived.swap(arriving_);
    }
    for (int socket : arrived) {
      held_[socket] = Clock::now() + limits_.timeout;
      epoll_event event{};
      // Edge-triggered: woken by new bytes, not again and again by the
      // incomplete head that waits unread in the socket.
      event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
      event.data.fd = socket;
      ::epoll_ctl(epoll_, EPOLL_CTL_ADD, socket, &event);
    }
    std::vector<int> ready(arrived);  // bytes may have come before they were watched
    int wait = -1;
    if (!held_.empty()) {
      auto nearest = std::min_element(held_.begin(), held_.end(),
                                      [](const auto& a, const auto& b) { return a.second < b.second; })->second;
      // Rounded up, so that 0.4 ms left waits 1 ms and not 0, which would spin until the deadline
      // passes.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(nearest - Clock::now()).count();
      wait = int(std::clamp<long long>(left, 0, 60'000));
    }
    if (ready.empty()) {
      const int n = ::epoll_wait(epoll_, events.data(), int(events.size()), wait);
      for (int i = 0; i < n; ++i) {
        if (events[size_t(i)].data.fd == wake_) {
          uint64_t count = 0;
          [[maybe_unused]] auto got = ::read(wake_, &count, sizeof count);
        } else {
          ready.push_back(events[size_t(i)].data.fd);
        }
      }
    }
    for (int socket : ready) {
      if (!held_.contains(socket)) continue;
      const Head head = Look(socket);
      if (head == Head::Incomplete) continue;
      // Forgotten before admit_ runs, since the receiver may close the socket and its number may
      // then be given to a new connection.
      Drop(socket);
      if (head == Head::Complete) {
        admit_(socket);
      } else {
        ::close(socket);
      }
    }
    const auto now = Clock::now();
    for (auto it = held_.begin(); it != held_.end();) {
      if (it->second > now) {
        ++it;
        continue;
      }
      const int socket = it->first;
      it = held_.erase(it);
      ::epoll_ctl(epoll_, EPOLL_CTL_DEL, socket, nullptr);
      ::close(socket);
    }
  }
  for (const auto& [socket, deadline] : held_) ::close(socket);
  held_.clear();
  // Sockets queued after the last swap never reached held_, so they are closed here.
  std::lock_guard lock(mutex_);
  for (int socket : arriving_) ::close(socket);
  arriving_.clear();
}

}  // namespace tessera::testing
