#pragma once
// ResText: a text field of a resource configuration entry (name, digests,
// dependency names). It behaves like an immutable std::string value in 16
// bytes: up to INLINE_CAPACITY bytes inside itself, longer texts on the heap
// or, for a configuration read from a file, borrowed from the file's bytes
// that the configuration keeps, so reading 50,000 entries neither allocates
// per text nor copies the names a second time.
//
//   ResInfo info{.bundleName = "ui/main"};
//   std::string_view name = info.bundleName;         // implicit view
//   std::string path = root + "/" + info.bundleName;  // concatenation
//   if (info.MD5 == computed) ...                     // compares with any text
//
// A copy or a move of a borrowed text takes bytes of its own: an entry
// copied or moved out of a configuration outlives it.
// The bytes are not NUL-terminated; use view() or str().

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace tessera {

class ResText {
 public:
  static constexpr size_t INLINE_CAPACITY = 15;  // the text bytes kept inline

  ResText() noexcept { bytes_[kTagAt] = 0; }
  ResText(std::string_view text) { Assign(text); }                       // NOLINT: implicit like std::string
  ResText(const char* text) : ResText(std::string_view(text)) {}         // NOLINT
  ResText(const std::string& text) : ResText(std::string_view(text)) {}  // NOLINT
  ResText(const ResText& other) { Assign(other.view()); }
  ResText(ResText&& other) { Take(other); }
  ~ResText() { Free(); }

  ResText& operator=(const ResText& other) {
    if (this != &other) {
      ResText copy(other);
      Free();
      Steal(copy);
    }
    return *this;
  }
  ResText& operator=(ResText&& other) {
    if (this != &other) {
      ResText taken(std::move(other));
      Free();
      Steal(taken);
    }
    return *this;
  }
  ResText& operator=(std::string_view text) {
    if (text.data() >= data() && text.data() < data() + size()) return *this = ResText(text);  // a view of itself
    Free();
    bytes_[kTagAt] = 0;
    Assign(text);
    return *this;
  }
  ResText& operator=(const char* text) { return *this = ResText(text); }
  // Makes this text a view of `bytes`, which must outlive it (copies and
  // moves take their own bytes). Short texts are kept inline all the same.
  void Borrow(std::string_view bytes) {
    Free();
    bytes_[kTagAt] = 0;
    if (bytes.size() <= INLINE_CAPACITY) return Assign(bytes);
    SetOutline(bytes.data(), bytes.size(), kBorrowed);
  }
  ResText& operator=(const std::string& text) { return *this = ResText(text); }

  const char* data() const { return inlined() ? bytes_ : outline().ptr; }
  size_t size() const { return inlined() ? uint8_t(bytes_[kTagAt]) : outline().size; }
  bool empty() const { return size() == 0; }
  std::string_view view() const { return {data(), size()}; }
  operator std::string_view() const { return view(); }  // NOLINT: implicit on purpose
  std::string str() const { return std::string(view()); }

  // Comparisons with every kind of text, each an exact match so that none
  // is ambiguous.
  friend bool operator==(const ResText& a, const ResText& b) { return a.view() == b.view(); }
  friend bool operator==(const ResText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const ResText& a, const std::string& b) { return a.view() == std::string_view(b); }
  friend bool operator==(const ResText& a, const char* b) { return a.view() == std::string_view(b); }
  friend auto operator<=>(const ResText& a, const ResText& b) { return a.view() <=> b.view(); }
  friend auto operator<=>(const ResText& a, std::string_view b) { return a.view() <=> b; }
  friend auto operator<=>(const ResText& a, const std::string& b) { return a.view() <=> std::string_view(b); }
  friend auto operator<=>(const ResText& a, const char* b) { return a.view() <=> std::string_view(b); }
  friend std::string operator+(std::string_view a, const ResText& b) {
    std::string s;
    s.reserve(a.size() + b.size());
    return s.append(a).append(b.view());
  }
  friend std::string operator+(const ResText& a, std::string_view b) {
    std::string s;
    s.reserve(a.size() + b.size());
    return s.append(a.view()).append(b);
  }
  friend std::ostream& operator<<(std::ostream& out, const ResText& text);

 private:
  // bytes_ holds the text itself, or a pointer and size (Outline); its last
  // byte is the tag: the inline length, kHeap (owned) or kBorrowed.
  static constexpr size_t kTagAt = INLINE_CAPACITY;
  static constexpr uint8_t kHeap = 0xFF;
  static constexpr uint8_t kBorrowed = 0xFE;
  struct Outline {
    const char* ptr;
    uint32_t size;
  };

  uint8_t tag() const { return uint8_t(bytes_[kTagAt]); }
  bool inlined() const { return tag() <= INLINE_CAPACITY; }
  Outline outline() const {
    Outline o;
    std::memcpy(&o.ptr, bytes_, sizeof o.ptr);
    std::memcpy(&o.size, bytes_ + sizeof o.ptr, sizeof o.size);
    return o;
  }
  void SetOutline(const char* ptr, size_t size, uint8_t tag);
  void Assign(std::string_view text) {
    if (text.size() > INLINE_CAPACITY) return AssignHeap(text);
    if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
    bytes_[kTagAt] = char(text.size());
  }
  void AssignHeap(std::string_view text);
  void Free() noexcept;
  void Steal(ResText& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.bytes_[kTagAt] = 0;
  }
  void Take(ResText& other) {
    if (other.tag() == kBorrowed) {
      Assign(other.view());
      other.bytes_[kTagAt] = 0;
    } else {
      Steal(other);
    }
  }

  alignas(8) char bytes_[INLINE_CAPACITY + 1];
};

static_assert(sizeof(ResText) == 16);

}  // namespace tessera
