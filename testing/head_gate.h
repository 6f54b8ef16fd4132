#pragma once
// HeadGate: holds each new connection until its request head has arrived
// whole, without a thread per connection (one epoll thread watches them
// all), and only then hands it on. A head that is not complete within the
// time-out (an idle or trickling client) or that grows past the size limit
// closes the connection unanswered. So no client, however slow, takes an
// answering thread before it has asked for something.
//
// Threads: Hold and Stop from any thread; `admit` runs on the gate's thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace tessera::testing {

class HeadGate {
 public:
  struct Limits {
    std::chrono::milliseconds timeout{10'000};
    std::size_t maxHeadBytes = 64 * 1024;
  };
  using Admit = std::function<void(int socket)>;

  HeadGate(Limits limits, Admit admit);
  ~HeadGate();  // Stop()
  HeadGate(const HeadGate&) = delete;
  HeadGate& operator=(const HeadGate&) = delete;

  // Takes the connected socket over: it is admitted or closed.
  void Hold(int socket);
  // Closes every connection still held and ends the thread.
  void Stop();

 private:
  using Clock = std::chrono::steady_clock;
  enum class Head { Incomplete, Complete, Refused };

  void Run();
  Head Look(int socket) const;
  void Drop(int socket);

  Limits limits_;
  Admit admit_;
  int epoll_ = -1;
  int wake_ = -1;
  std::mutex mutex_;
  std::vector<int> arriving_;
  bool stopping_ = false;
  std::map<int, Clock::time_point> held_;  // gate thread only
  std::thread thread_;
};

}  // namespace tessera::testing
