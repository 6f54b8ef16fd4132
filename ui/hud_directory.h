#pragma once
// HudDirectory: the registered Hud objects by id, for the per-frame walk and
// for batched calls that look thousands of ids up per frame. An open-
// addressing table (power-of-two size, linear probing, backward-shift
// deletion) beside the walk order. Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/marked_list.h"

namespace tessera {

class Hud;

class HudDirectory {
 public:
  Hud* Find(int32_t id) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = Home(id);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (!s.hud) return nullptr;
      if (s.id == id) return s.hud;
    }
  }
  void Add(int32_t id, Hud* hud);
  void Remove(int32_t id, const Hud* hud);
  size_t size() const { return count_; }
  // Registration order.
  const std::vector<Hud*>& order() const { return order_.items(); }
  // Up while HUDs are registered.
  static inline const engine::WorkMark work;

 private:
  struct Slot {
    int32_t id = 0;
    Hud* hud = nullptr;
  };
  size_t Home(int32_t id) const { return (static_cast<uint32_t>(id) * 2654435769u >> 7) & mask_; }
  void Grow();

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
  engine::MarkedList<Hud*> order_{work};
};

}  // namespace tessera
