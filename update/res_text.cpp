/*
 * Stores, allocates and frees the texts of ResText that exceed its inline bytes.
 */
#include "update/res_text.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>

namespace tessera {

void ResText::SetOutline(const char* ptr, size_t size, uint8_t tag) {
  if (size > UINT32_MAX) throw std::length_error("ResText: a text of more than 4 GiB");
  const auto size32 = uint32_t(size);
  // With 8-byte pointers this fills bytes 0 to 7 and the size 8 to 11, clear of the tag at 15.
  std::memcpy(bytes_, &ptr, sizeof ptr);
  std::memcpy(bytes_ + sizeof ptr, &size32, sizeof size32);
  bytes_[kTagAt] = char(tag);
}

void ResText::AssignHeap(std::string_view text) {
  if (text.size() > UINT32_MAX) throw std::length_error("ResText: a text of more than 4 GiB");
  char* ptr = std::allocator<char>().allocate(text.size());
  std::memcpy(ptr, text.data(), text.size());
  SetOutline(ptr, text.size(), kHeap);
}

// The tag stays as it was, so a caller that goes on using the object must overwrite it, or the
// next Free releases the bytes twice.
void ResText::Free() noexcept {
  if (tag() == kHeap) std::allocator<char>().deallocate(const_cast<char*>(outline().ptr), outline().size);
}

std::ostream& operator<<(std::ostream& out, const ResText& text) { return out << text.view(); }

}  // namespace tessera
