#pragma once
// The late-frame registry: objects with pending work (a heads-up label whose
// text changed) register once and get one CustomLateUpdate() call late in the
// frame, however many changes they had. The Lua host walks it once per frame
// after the script's frame logic.
//
// Main thread only. The registry does not own the objects; an object leaves
// the registry when it is destroyed, so the walk never reaches a dead one.
// Static state, cleared when an engine is torn down.

#include <cstddef>

#include "engine/core/work_mark.h"

namespace tessera {

class UpdateManager;

// An object that can be registered with UpdateManager.
class ILateUpdateObj {
 public:
  struct Node;  // a registry entry, opaque to the object

  ILateUpdateObj() = default;
  ILateUpdateObj(const ILateUpdateObj&) : ILateUpdateObj() {}  // a copy starts unregistered
  ILateUpdateObj& operator=(const ILateUpdateObj&) { return *this; }
  virtual ~ILateUpdateObj();

  // The late-frame call.
  virtual void CustomLateUpdate() = 0;

  // The entry that holds this object, or nullptr when it is not registered.
  Node* node() const { return node_; }

 private:
  friend class UpdateManager;
  Node* node_ = nullptr;  // written by UpdateManager only
};

class UpdateManager {
 public:
  UpdateManager() = delete;

  // Appends the object to the registry, reusing a spare entry when there is
  // one. An object that is already registered keeps its place.
  static void Add(ILateUpdateObj& nodeValue);
  // Takes the object out of the registry; nothing happens when it is not
  // registered. Safe inside a walk: the walk goes on with the next object.
  static void Remove(ILateUpdateObj& nodeValue);
  // One walk: calls every registered object once, including objects added
  // during the walk. Exceptions are logged as errors and the walk goes on.
  static void CallLateUpdate();
  // Up while objects are registered.
  static inline const engine::WorkMark work;

  // Sizes of the two lists and the number of entries ever made.
  static size_t RegisteredCount();
  static size_t SpareCount();
  static size_t CreatedEntryCount();
};

}  // namespace tessera
