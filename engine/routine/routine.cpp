/*
 * Suspends, nests and resumes routines. Each co_await that suspends stores a Wait in its frame's
 * promise; Ready tests the wait of the root's innermost frame, and Resume continues that frame.
 * Awaiting a child makes it innermost, and its final suspension moves innermost back to the
 * parent, so one root handle drives the whole chain.
 */
#include "engine/routine/routine.h"

#include "engine/engine.h"

namespace tessera::engine {
namespace {
const Time& CurrentTime() { return Engine::Current().time(); }
}  // namespace

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(Handle h) noexcept {
  promise_type& p = h.promise();
  if (p.parent) {
    // Hand control back to the awaiting frame right away.
    p.root->innermost = &p.parent.promise();
    p.parent.promise().wait = {};
    return p.parent;
  }
  // A finished root stays suspended, so Done and TakeError can still read its frame.
  return std::noop_coroutine();
}

std::suspend_always Routine::promise_type::await_transform(NextFrame) {
  // Ready compares with >, so a wait begun in frame 10 ends in frame 11 at the earliest.
  wait = {Wait::Kind::Frame, CurrentTime().frameCount(), 0, nullptr};
  return {};
}

std::suspend_always Routine::promise_type::await_transform(WaitSeconds w) {
  wait = {Wait::Kind::ScaledTime, 0, CurrentTime().time() + w.seconds, nullptr};
  return {};
}

std::suspend_always Routine::promise_type::await_transform(WaitRealSeconds w) {
  wait = {Wait::Kind::RealTime, 0, CurrentTime().unscaledTime() + w.seconds, nullptr};
  return {};
}

std::suspend_always Routine::promise_type::await_transform(std::shared_ptr<AsyncOperation> op) {
  wait = {Wait::Kind::Operation, 0, 0, std::move(op)};
  return {};
}

std::coroutine_handle<> Routine::promise_type::ChildAwaiter::await_suspend(Handle parent) noexcept {
  promise_type& pp = parent.promise();
  promise_type& cp = child.handle_.promise();
  pp.wait = {Wait::Kind::Child, 0, 0, nullptr};
  cp.parent = parent;
  // The outermost root is shared at any depth: when A awaits B and B awaits C, A's innermost
  // points to C.
  cp.root = pp.root;
  pp.root->innermost = &cp;
  // Start the child now, in the same resumption as its parent.
  return child.handle_;
}

// Also runs when await_ready skipped the suspension, so the child may be empty.
void Routine::promise_type::ChildAwaiter::await_resume() {
  if (child.handle_ && child.handle_.promise().error) std::rethrow_exception(child.handle_.promise().error);
}

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (handle_) handle_.destroy();
    handle_ = std::exchange(o.handle_, {});
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

bool Routine::Ready(const Time& time) const {
  if (Done()) return false;
  const Wait& w = handle_.promise().innermost->wait;
  switch (w.kind) {
    case Wait::Kind::None: return true;
    case Wait::Kind::Frame: return time.frameCount() > w.frame;
    case Wait::Kind::ScaledTime: return time.time() >= w.until;
    case Wait::Kind::RealTime: return time.unscaledTime() >= w.until;
    case Wait::Kind::Operation: return !w.operation || w.operation->isDone();
    case Wait::Kind::Child: return false;
  }
  return false;
}

void Routine::Resume() {
  if (Done()) return;
  promise_type* inner = handle_.promise().innermost;
  // Cleared before resuming, because the resumed body may store its next wait here.
  inner->wait = {};
  Handle::from_promise(*inner).resume();
}

std::exception_ptr Routine::TakeError() {
  if (!handle_) return nullptr;
  return std::exchange(handle_.promise().error, nullptr);
}

}  // namespace tessera::engine
