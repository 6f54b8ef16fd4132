/*
 * Keeps script events in a locked FIFO of pooled records beside a running total of their data
 * bytes. Adding raises the total and taking lowers it by the same stored length, so the byte limit
 * is compared with what is still queued.
 */
#include "net/tcp_event_queue.h"

#include <algorithm>
#include <string>

#include "logging/game_debug.h"

namespace tessera {

TcpEventQueue::~TcpEventQueue() { Clear(); }

void TcpEventQueue::Add(TcpEvent tcpEvent, TcpBytes data, int length) {
  auto msg = TcpReceiveMsg::Get();
  msg->tcpEvent = tcpEvent;
  msg->data = std::move(data);
  msg->length = msg->data.empty() ? 0 : length;
  // Counted before the record is visible to a consumer: a Take that ran first would subtract from
  // a total not yet raised and wrap the unsigned value.
  _bytes.fetch_add(static_cast<std::size_t>(msg->length));
  _queue.Enqueue(std::move(msg));
  // Pairs with the waiter's increment: either it sees the new count or we see it waiting.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (_waiters.load() > 0) {
    // The mutex keeps the notification out of the gap between a waiter's failed check and its
    // sleep, where it would be lost.
    std::lock_guard lock(_waitMutex);
    _arrived.notify_all();
  }
}

void TcpEventQueue::AddFailure(TcpEvent tcpEvent, std::string_view text, std::string_view where) {
  TcpBytes bytes(text.begin(), text.end());
  const int length = static_cast<int>(bytes.size());
  Add(tcpEvent, std::move(bytes), length);
  std::string line(text);
  line += '\n';
  line += where;
  GameDebug::LogErrorInMainThread(std::move(line));
}

std::unique_ptr<TcpReceiveMsg> TcpEventQueue::Take() {
  auto msg = _queue.Dequeue();
  if (!msg) return nullptr;
  _bytes.fetch_sub(static_cast<std::size_t>((*msg)->length));
  return std::move(*msg);
}

void TcpEventQueue::Clear() {
  while (auto msg = Take()) TcpReceiveMsg::Recycle(std::move(msg));
}

void TcpEventQueue::SetLimits(std::size_t maxFrames, std::size_t maxBytes) {
  // A limit of 0 would make Full true even for an empty queue, and taking events could never clear
  // it.
  _maxFrames.store(std::max<std::size_t>(maxFrames, 1));
  _maxBytes.store(std::max<std::size_t>(maxBytes, 1));
}

bool TcpEventQueue::WaitForCount(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(_waitMutex);
  _waiters.fetch_add(1);
  bool reached = _arrived.wait_for(lock, timeout, [&] { return _queue.Count() >= count; });
  _waiters.fetch_sub(1);
  return reached;
}

}  // namespace tessera
