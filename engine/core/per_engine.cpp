#include "engine/core/per_engine.h"

#include <mutex>
#include <vector>

namespace tessera::engine {
namespace {

struct Slots {
  std::recursive_mutex mutex;
  std::vector<detail::EngineSlot*> enlisted;
};

Slots& TheSlots() {
  static Slots slots;
  return slots;
}

}  // namespace

void detail::Enlist(EngineSlot& slot) {
  std::lock_guard lock(TheSlots().mutex);
  TheSlots().enlisted.push_back(&slot);
}

void RenewEngineState() {
  auto& slots = TheSlots();
  std::lock_guard lock(slots.mutex);
  // A renewal may enlist a slot first used by a destructor; it is renewed too.
  size_t renewed = 0;
  while (renewed < slots.enlisted.size()) {
    size_t count = slots.enlisted.size();
    for (size_t i = count; i-- > renewed;) slots.enlisted[i]->Renew();
    renewed = count;
  }
}

}  // namespace tessera::engine
