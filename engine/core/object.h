#pragma once
// Base of everything the engine owns and scripts may hold a handle to.
// Objects are always held by std::shared_ptr; non-owning holders (script
// handles, caches) keep a std::weak_ptr and test IsDestroyed() before use,
// because a destroyed object can outlive its destruction until the end of
// the frame.

#include <cstdint>
#include <memory>
#include <string>

namespace tessera::engine {

class Object : public std::enable_shared_from_this<Object> {
 public:
  Object();
  explicit Object(std::string name);
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }

  // Unique per process, never reused.
  int64_t InstanceId() const { return instanceId_; }

  // True once destruction was requested; the object then behaves as gone
  // for every caller even while memory is still held.
  bool IsDestroyed() const { return destroyed_; }

 protected:
  void MarkDestroyed() { destroyed_ = true; }

 private:
  std::string name_;
  int64_t instanceId_;
  bool destroyed_ = false;
};

// True when `obj` refers to a live object (not null, not destroyed).
inline bool IsAlive(const Object* obj) { return obj != nullptr && !obj->IsDestroyed(); }
template <class T>
bool IsAlive(const std::weak_ptr<T>& weak) {
  auto strong = weak.lock();
  return strong && !strong->IsDestroyed();
}

}  // namespace tessera::engine
