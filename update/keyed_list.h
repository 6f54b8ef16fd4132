#pragma once
// KeyedList<Entry, KeyOf>: entries unique by a text key that each entry
// carries itself (KeyOf{}(entry) gives it), kept in insertion order, found by
// exact key in constant time. Replacing an entry keeps its place; removing
// one keeps the order of the others.
//
// Entries live in one vector (removed ones leave a hole that is squeezed out
// once holes outnumber entries) and an open-addressing table of positions
// indexes them, so reading a 50,000-entry configuration allocates nothing
// per entry beyond the entry itself.
//
// Do not change an entry's key through Find(); store a new entry with Set().
// Pointers and references to entries are invalidated by Add, Set of a new
// key and Remove. Not thread-safe.

#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tessera {

template <class Entry, class KeyOf>
class KeyedList {
  using Slots = std::vector<std::optional<Entry>>;

 public:
  template <class SlotIt, class Value>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = Value*;
    using reference = Value&;

    Iterator() = default;
    Iterator(SlotIt it, SlotIt end) : it_(it), end_(end) { Skip(); }
    reference operator*() const { return **it_; }
    pointer operator->() const { return &**it_; }
    Iterator& operator++() {
      ++it_;
      Skip();
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const Iterator& other) const { return it_ == other.it_; }

   private:
    void Skip() {
      while (it_ != end_ && !it_->has_value()) ++it_;
    }
    SlotIt it_{};
    SlotIt end_{};
  };
  using iterator = Iterator<typename Slots::iterator, Entry>;
  using const_iterator = Iterator<typename Slots::const_iterator, const Entry>;

  iterator begin() { return {slots_.begin(), slots_.end()}; }
  iterator end() { return {slots_.end(), slots_.end()}; }
  const_iterator begin() const { return {slots_.begin(), slots_.end()}; }
  const_iterator end() const { return {slots_.end(), slots_.end()}; }

  size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }

  void reserve(size_t count) {
    slots_.reserve(count);
    if (TableSizeFor(count) > table_.size()) Rehash(TableSizeFor(count));
  }

  void clear() {
    slots_.clear();
    table_.clear();
    live_ = 0;
    occupied_ = 0;
  }

  const Entry* Find(std::string_view key) const {
    size_t cell = FindCell(key);
    return cell == kNone ? nullptr : &*slots_[PositionPlusOne(table_[cell]) - 1];
  }
  Entry* Find(std::string_view key) {
    size_t cell = FindCell(key);
    return cell == kNone ? nullptr : &*slots_[PositionPlusOne(table_[cell]) - 1];
  }
  bool Contains(std::string_view key) const { return FindCell(key) != kNone; }

  // Positions: a small number per entry, below PositionLimit(), stable until
  // the next Remove. For callers that keep per-entry marks in a flat array.
  static constexpr size_t NO_POSITION = SIZE_MAX;
  size_t PositionOf(std::string_view key) const {
    size_t cell = FindCell(key);
    return cell == kNone ? NO_POSITION : PositionPlusOne(table_[cell]) - 1;
  }
  const Entry& AtPosition(size_t position) const { return *slots_[position]; }
  size_t PositionLimit() const { return slots_.size(); }

  // Appends `entry`; false (and nothing changes) when its key is present.
  bool Add(Entry entry) {
    if (Contains(KeyOf{}(entry))) return false;
    Append(std::move(entry));
    return true;
  }

  // Builds an entry in place at the end (readers fill it field by field),
  // then Commit() indexes it. Commit is false, and the entry is dropped,
  // when its key is present already. No other call may come in between.
  Entry& Prepare() { return slots_.emplace_back(std::in_place).value(); }
  bool Commit() {
    std::string_view key = KeyOf{}(*slots_.back());
    size_t hash = Hash(key);
    if (FindCell(key, hash) != kNone) {
      slots_.pop_back();
      return false;
    }
    Index(hash);
    return true;
  }

  // Replaces the entry with the same key in place, or appends.
  Entry& Set(Entry entry) {
    size_t cell = FindCell(KeyOf{}(entry));
    if (cell != kNone) {
      auto& slot = slots_[PositionPlusOne(table_[cell]) - 1];
      slot = std::move(entry);
      return *slot;
    }
    return Append(std::move(entry));
  }

  bool Remove(std::string_view key) {
    size_t cell = FindCell(key);
    if (cell == kNone) return false;
    slots_[PositionPlusOne(table_[cell]) - 1].reset();
    table_[cell] = kTomb;
    --live_;
    if (slots_.size() - live_ > live_ && slots_.size() > 32) Compact();
    return true;
  }

  friend bool operator==(const KeyedList& a, const KeyedList& b) {
    if (a.size() != b.size()) return false;
    auto ib = b.begin();
    for (const Entry& e : a) {
      if (!(e == *ib)) return false;
      ++ib;
    }
    return true;
  }

 private:
  static constexpr uint32_t kEmpty = 0;
  static constexpr uint32_t kTomb = UINT32_MAX;
  static constexpr size_t kNone = SIZE_MAX;

  static size_t Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
  // Keeps the table at most half full.
  static size_t TableSizeFor(size_t count) {
    size_t size = 16;
    while (size < count * 2 + 2) size *= 2;
    return size;
  }

  // A cell holds the entry's position + 1 in its low half and the top half
  // of the key's hash in its high half, so a probe rarely has to look at an
  // entry whose key differs.
  static uint64_t Cell(size_t position, size_t hash) { return (uint64_t(hash >> 32) << 32) | uint64_t(position + 1); }
  static uint32_t PositionPlusOne(uint64_t cell) { return uint32_t(cell); }

  size_t FindCell(std::string_view key) const { return FindCell(key, Hash(key)); }
  size_t FindCell(std::string_view key, size_t hash) const {
    if (table_.empty()) return kNone;
    size_t mask = table_.size() - 1;
    uint32_t fragment = uint32_t(hash >> 32);
    for (size_t cell = hash & mask;; cell = (cell + 1) & mask) {
      uint64_t v = table_[cell];
      uint32_t p = PositionPlusOne(v);
      if (p == kEmpty) return kNone;
      if (p != kTomb && uint32_t(v >> 32) == fragment && KeyOf{}(*slots_[p - 1]) == key) return cell;
    }
  }

  void Insert(uint32_t position, size_t hash) {
    size_t mask = table_.size() - 1;
    size_t cell = hash & mask;
    while (PositionPlusOne(table_[cell]) != kEmpty && PositionPlusOne(table_[cell]) != kTomb) cell = (cell + 1) & mask;
    if (PositionPlusOne(table_[cell]) == kEmpty) ++occupied_;
    table_[cell] = Cell(position, hash);
  }

  Entry& Append(Entry entry) {
    size_t hash = Hash(KeyOf{}(entry));
    slots_.emplace_back(std::move(entry));
    Index(hash);
    return *slots_.back();
  }

  // Indexes the entry just appended to slots_.
  void Index(size_t hash) {
    ++live_;
    if ((occupied_ + 1) * 2 > table_.size()) {
      Rehash(TableSizeFor(live_));  // indexes the new entry too
    } else {
      Insert(uint32_t(slots_.size() - 1), hash);
    }
  }

  void Rehash(size_t tableSize) {
    table_.assign(tableSize, kEmpty);
    occupied_ = 0;
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i]) Insert(uint32_t(i), Hash(KeyOf{}(*slots_[i])));
    }
  }

  void Compact() {
    Slots kept;
    kept.reserve(live_);
    for (auto& slot : slots_) {
      if (slot) kept.push_back(std::move(slot));
    }
    slots_ = std::move(kept);
    Rehash(TableSizeFor(live_));
  }

  Slots slots_;
  std::vector<uint64_t> table_;  // see Cell()
  size_t live_ = 0;
  size_t occupied_ = 0;  // table cells not kEmpty (entries and tombs)
};

}  // namespace tessera
