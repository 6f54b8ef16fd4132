#pragma once
// Routines: C++20 coroutines that a component starts and the engine resumes
// once per frame on the main thread, in the routine phase of the frame.
//
//   engine::Routine Blink(SceneObject* obj) {
//     for (;;) {
//       obj->SetActive(!obj->activeSelf());
//       co_await engine::WaitSeconds{0.5f};   // scaled time
//     }
//   }
//   component->StartRoutine(Blink(obj));
//
// A routine runs synchronously up to its first suspension when started.
// Awaitables: NextFrame{}, WaitSeconds{s} (scaled time), WaitRealSeconds{s}
// (unscaled time), a std::shared_ptr<AsyncOperation> (resumes in the first
// routine phase after the operation is done) and another Routine (runs it
// nested; an exception inside it is rethrown at the co_await).
// Destroying the Routine object (for instance when its component is
// destroyed or disabled) destroys the coroutine frame and every nested one.

#include <atomic>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace tessera::engine {

class Time;

// An operation that finishes later, perhaps on another thread.
class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  bool isDone() const { return done_.load(std::memory_order_acquire); }
  // Release/acquire: what a producer stored before its progress is seen by
  // a reader that sees that progress.
  float progress() const { return isDone() ? 1.0f : progress_.load(std::memory_order_acquire); }
  void SetProgress(float p) { progress_.store(p, std::memory_order_release); }
  // Thread-safe; marks the operation done. Results must be stored before.
  void MarkDone() { done_.store(true, std::memory_order_release); }

 private:
  std::atomic<bool> done_{false};
  std::atomic<float> progress_{0.0f};
};

struct NextFrame {};
struct WaitSeconds {
  float seconds;
};
struct WaitRealSeconds {
  float seconds;
};

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  // What the innermost running frame waits for.
  struct Wait {
    enum class Kind { None, Frame, ScaledTime, RealTime, Operation, Child } kind = Kind::None;
    int64_t frame = 0;
    double until = 0;
    std::shared_ptr<AsyncOperation> operation;
  };

  struct promise_type {
    Wait wait;
    Handle parent;
    promise_type* root = this;
    promise_type* innermost = this;  // only meaningful on the root
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(Handle h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    std::suspend_always await_transform(NextFrame);
    std::suspend_always await_transform(WaitSeconds w);
    std::suspend_always await_transform(WaitRealSeconds w);
    std::suspend_always await_transform(std::shared_ptr<AsyncOperation> op);
    template <class Op>
      requires std::is_base_of_v<AsyncOperation, Op>
    std::suspend_always await_transform(std::shared_ptr<Op> op) {
      return await_transform(std::shared_ptr<AsyncOperation>(std::move(op)));
    }
    struct ChildAwaiter;
    ChildAwaiter await_transform(Routine child);
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept;
  ~Routine();

  bool Valid() const { return bool(handle_); }
  bool Done() const { return !handle_ || handle_.done(); }
  // True when the innermost frame's wait is over (evaluated against `time`).
  bool Ready(const Time& time) const;
  // Resumes the innermost frame. After it returns, an exception that escaped
  // the routine is in TakeError().
  void Resume();
  std::exception_ptr TakeError();

 private:
  friend struct promise_type;
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_;
};

struct Routine::promise_type::ChildAwaiter {
  Routine child;
  bool await_ready() const noexcept { return !child.handle_ || child.handle_.done(); }
  std::coroutine_handle<> await_suspend(Handle parent) noexcept;
  void await_resume();
};

inline Routine::promise_type::ChildAwaiter Routine::promise_type::await_transform(Routine child) {
  return ChildAwaiter{std::move(child)};
}

}  // namespace tessera::engine
