/*
 * Gives each WorkMark its own bit of the shared 64-bit word and throws when none is left.
 */
#include "engine/core/work_mark.h"

#include <stdexcept>

namespace tessera::engine {

WorkMark::WorkMark() {
  static std::atomic<unsigned> next{0};
  const unsigned index = next.fetch_add(1);
  if (index >= 64) throw std::logic_error("WorkMark: more than 64 services keep a mark");
  bit_ = uint64_t(1) << index;
}

}  // namespace tessera::engine
