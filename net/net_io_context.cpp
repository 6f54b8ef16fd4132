#include "net/net_io_context.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "logging/game_debug.h"

namespace tessera {

struct NetIoContext::State {
  asio::io_context io{1};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{asio::make_work_guard(io)};
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::jthread thread;
};

NetIoContext::NetIoContext() : _state(std::make_unique<State>()) {
  State* state = _state.get();
  state->thread = std::jthread([state] {
    for (;;) {
      try {
        state->io.run();
        break;
      } catch (const std::exception& e) {
        // Handlers catch their own failures; this is a last guard so the
        // I/O thread never dies while clients still need it.
        GameDebug::LogErrorInMainThread(std::string("TCP I/O thread: ") + e.what());
      }
    }
    std::lock_guard lock(state->mutex);
    state->done = true;
    state->finished.notify_all();
  });
}

NetIoContext::~NetIoContext() {
  State& state = *_state;
  state.work.reset();
  {
    // Closing sockets was posted by the clients; once that ran, nothing is
    // left and run() returns. A completion that never comes must not hang
    // the main thread, so after a grace period the loop is stopped and the
    // remaining handlers are destroyed with the io_context.
    std::unique_lock lock(state.mutex);
    if (!state.finished.wait_for(lock, std::chrono::seconds(2), [&] { return state.done; })) state.io.stop();
  }
  state.thread.join();
}

asio::io_context& NetIoContext::context() { return _state->io; }

std::shared_ptr<NetIoContext> NetIoContext::Acquire() {
  static std::mutex mutex;
  static std::weak_ptr<NetIoContext> shared;
  std::lock_guard lock(mutex);
  auto io = shared.lock();
  if (!io) {
    io = std::make_shared<NetIoContext>();
    shared = io;
  }
  return io;
}

}  // namespace tessera
