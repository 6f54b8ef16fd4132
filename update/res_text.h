#pragma once
// ResText: a text field of a resource configuration entry (name, digests,
// dependency names). It behaves like an immutable std::string value and
// keeps up to INLINE_CAPACITY bytes inside itself: resource names, MD5 and
// content hashes fit, so a 50,000-entry configuration reads without one heap
// allocation per text. Longer texts go to the heap.
//
//   ResInfo info{.bundleName = "ui/main"};
//   std::string_view name = info.bundleName;         // implicit view
//   std::string path = root + "/" + info.bundleName;  // concatenation
//   if (info.MD5 == computed) ...                     // compares with any text
//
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
  static constexpr size_t INLINE_CAPACITY = 46;  // the text bytes kept inline

  ResText() noexcept { bytes_[kTagAt] = 0; }
  ResText(std::string_view text) { Assign(text); }  // NOLINT: implicit like std::string
  ResText(const char* text) : ResText(std::string_view(text)) {}  // NOLINT
  ResText(const std::string& text) : ResText(std::string_view(text)) {}  // NOLINT
  ResText(const ResText& other) { Assign(other.view()); }
  ResText(ResText&& other) noexcept { Steal(other); }
  ~ResText() { Free(); }

  ResText& operator=(const ResText& other) {
    if (this != &other) {
      ResText copy(other);
      Free();
      Steal(copy);
    }
    return *this;
  }
  ResText& operator=(ResText&& other) noexcept {
    if (this != &other) {
      Free();
      Steal(other);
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
  ResText& operator=(const std::string& text) { return *this = ResText(text); }

  const char* data() const { return onHeap() ? heap().ptr : bytes_; }
  size_t size() const { return onHeap() ? heap().size : uint8_t(bytes_[kTagAt]); }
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
  // bytes_ holds the text itself, or the heap block's pointer and size;
  // its last byte is the tag: the inline length, or kHeap.
  static constexpr size_t kTagAt = INLINE_CAPACITY + 1;
  static constexpr uint8_t kHeap = 0xFF;
  struct Heap {
    char* ptr;
    size_t size;
  };

  bool onHeap() const { return uint8_t(bytes_[kTagAt]) == kHeap; }
  Heap heap() const {
    Heap h;
    std::memcpy(&h, bytes_, sizeof h);
    return h;
  }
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

  alignas(8) char bytes_[INLINE_CAPACITY + 2];
};

static_assert(sizeof(ResText) == 48);

}  // namespace tessera
