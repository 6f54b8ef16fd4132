/*
 * Holds the heap half of ResText: a text of 47 bytes or more gets a block of exactly its size,
 * whose pointer and size are kept in bytes_.
 */
#include "update/res_text.h"

#include <memory>
#include <ostream>

namespace tessera {

void ResText::AssignHeap(std::string_view text) {
  Heap h{std::allocator<char>().allocate(text.size()), text.size()};
  std::memcpy(h.ptr, text.data(), text.size());
  std::memcpy(bytes_, &h, sizeof h);
  // Written last, since the tag decides how the other bytes are read.
  bytes_[kTagAt] = char(kHeap);
}

void ResText::Free() noexcept {
  if (onHeap()) std::allocator<char>().deallocate(heap().ptr, heap().size);
}

std::ostream& operator<<(std::ostream& out, const ResText& text) { return out << text.view(); }

}  // namespace tessera
