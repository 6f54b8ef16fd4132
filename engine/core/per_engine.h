#pragma once
// State that belongs to the running engine. PerEngine<T>() is the one T of
// this process, made on first use; when the engine is destroyed every such
// T is replaced by a fresh one (newest first), so each engine — tests build
// one each — starts clean. A T keeps its address across engines; what a T
// must do when its engine ends belongs in its destructor. Each T must be a
// type of its own (a struct named for its subsystem), never a shared
// standard type, or two subsystems would share one slot.
//
// Classes whose state is published as static members put it back with
// their own Reset(): PerEngineReset<&Class::Reset>() enlists that function
// in the same teardown.

#include <cstddef>
#include <memory>
#include <new>

namespace tessera::engine {
namespace detail {

class EngineSlot {
 public:
  virtual void Renew() = 0;

 protected:
  ~EngineSlot() = default;
};

// Thread-safe; slots are renewed in the reverse order of enlisting.
void Enlist(EngineSlot& slot);

template <class T>
class TypedSlot final : public EngineSlot {
 public:
  TypedSlot() { std::construct_at(get()); }
  ~TypedSlot() { std::destroy_at(get()); }
  TypedSlot(const TypedSlot&) = delete;
  TypedSlot& operator=(const TypedSlot&) = delete;

  T* get() { return std::launder(reinterpret_cast<T*>(storage_)); }
  void Renew() override {
    std::destroy_at(get());
    std::construct_at(get());
  }

 private:
  alignas(T) std::byte storage_[sizeof(T)];
};

template <void (*Reset)()>
class ResetSlot final : public EngineSlot {
 public:
  void Renew() override { Reset(); }
};

}  // namespace detail

template <class T>
T& PerEngine() {
  static detail::TypedSlot<T> slot;
  static const bool enlisted = (detail::Enlist(slot), true);
  (void)enlisted;
  return *slot.get();
}

template <void (*Reset)()>
void PerEngineReset() {
  static detail::ResetSlot<Reset> slot;
  static const bool enlisted = (detail::Enlist(slot), true);
  (void)enlisted;
}

// Renews every slot; the engine calls it as its last act.
void RenewEngineState();

}  // namespace tessera::engine
