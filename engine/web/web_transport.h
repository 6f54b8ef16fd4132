#pragma once
// WebTransport: the one thread that runs every WebRequest's transfer with
// libcurl's multi interface, so transfers never block a frame.
//
// The transport of an engine starts with its first request and is shut down
// (transfers dropped, thread joined) when that engine is destroyed. Ended
// transfers are posted to the engine's main-thread queue, which the engine
// drains at the start of each frame, one post for all transfers that ended
// in the same pass; the transport itself never touches a request's results.
// New requests are taken up at once, also by a transport thread that has
// just handed results over and waits a moment for the requests that follow.
//
// Threads: Start, Cancel, SetCaFile and WaitForActivity are called on the
// main thread (the one that destroys the engine); InFlight and
// ActivityCount on any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessera::engine {

class MainThreadQueue;
class WebRequest;

class WebTransport {
 public:
  // The current engine's transport, started on first use (main thread).
  // Null without an engine.
  static WebTransport* Instance();

  // Transfers started and not yet ended (0 without a transport).
  static size_t InFlight();
  // Counts transport events: bytes moved, transfers ended. Code that drives
  // frames by hand (tests, the headless player) waits on it instead of
  // sleeping; see StepUntil in step_until.h.
  static uint64_t ActivityCount();
  // Blocks until ActivityCount() differs from `seen` or `timeout` passes;
  // true when it changed. It spins for a fraction of a millisecond before
  // it sleeps: on loopback the answer usually comes sooner than a sleeping
  // thread would wake.
  static bool WaitForActivity(uint64_t seen, std::chrono::milliseconds timeout);
  // A transfer made outside the transport (a blocking request, usually on
  // a worker thread) counts as in flight while it runs and its end as
  // activity, so whoever waits on the transport waits for it too. Begin
  // returns the transport that counted it (null: none running), which End
  // takes back. Any thread.
  static WebTransport* BeginOutsideTransfer();
  static void EndOutsideTransfer(WebTransport* counted);

  explicit WebTransport(MainThreadQueue& mainThread);
  ~WebTransport();
  WebTransport(const WebTransport&) = delete;
  WebTransport& operator=(const WebTransport&) = delete;

  // Certificate authorities (PEM file) that https transfers of this engine
  // trust instead of the system's, unless a request names its own; empty
  // restores the system's. For local CDNs with their own certificate.
  void SetCaFile(std::string caFile) { caFile_ = std::move(caFile); }

  // Queues the transfer of `request`; returns its id.
  uint64_t Start(std::shared_ptr<WebRequest> request);
  // Drops the transfer with that id if it still runs; nothing is posted for it.
  void Cancel(uint64_t id);

 private:
  struct Transfer;
  struct Multi;
  struct Ended;
  void Run(std::stop_token stop);
  void Publish(std::vector<Ended>& ended, size_t dropped);
  // A field of the current transport, read under its lock (zero without one).
  template <class T>
  static T Read(T WebTransport::*field);

  MainThreadQueue& mainThread_;
  std::unique_ptr<Multi> multi_;
  std::string caFile_;  // main thread

  std::mutex mutex_;  // guards the command lists and the activity count
  std::condition_variable activityChanged_;
  std::atomic<uint64_t> activity_{0};  // changed under mutex_, read without it
  size_t inFlight_ = 0;
  uint64_t nextId_ = 1;
  std::vector<std::unique_ptr<Transfer>> toStart_;
  std::vector<uint64_t> toCancel_;
  std::atomic<bool> commands_{false};  // toStart_ or toCancel_ not empty
  uint64_t events_ = 0;                // transport thread: progress seen this pass

  std::jthread thread_;  // last: stops before the members above go away
};

}  // namespace tessera::engine
