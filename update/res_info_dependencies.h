#pragma once
// ResInfoDependencies: the direct dependency names of a resource
// configuration entry, a list of ResText with the vector calls its users
// need (iteration, size, indexing, push_back, emplace_back, reserve, clear,
// comparison with a std::vector<ResText>).
//
// Lists read from a file live in blocks of a few thousand names that the
// entries of that configuration own jointly, so reading 50,000 entries does
// not allocate once per entry; their names may be borrowed from the file's
// bytes, so copying or moving such a list, or changing it, first copies its
// names into a block of its own. A list built in place holds a block of its
// own and copies like a vector.
//
// Thread: like a vector; the const calls may run on several threads at once
// (copies of lists in a shared block, too).

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "update/res_text.h"

namespace tessera {

class ResInfoDependencies {
  struct Block {
    std::vector<ResText> texts;
    bool shared = false;  // a pool's block: never changed once lists point into it
  };

 public:
  using value_type = ResText;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const ResText&;
  using const_reference = const ResText&;
  using iterator = const ResText*;
  using const_iterator = const ResText*;

  ResInfoDependencies() = default;
  ResInfoDependencies(std::initializer_list<ResText> names) { Assign(names.begin(), names.end()); }  // NOLINT
  template <std::input_iterator It>
  ResInfoDependencies(It first, It last) {
    Assign(first, last);
  }
  ResInfoDependencies(const ResInfoDependencies& other);
  ResInfoDependencies(ResInfoDependencies&& other) { Take(other); }
  ResInfoDependencies& operator=(const ResInfoDependencies& other) {
    if (this != &other) *this = ResInfoDependencies(other);
    return *this;
  }
  ResInfoDependencies& operator=(ResInfoDependencies&& other) {
    if (this != &other) {
      ResInfoDependencies taken(std::move(other));
      block_.reset();
      Steal(taken);
    }
    return *this;
  }

  const ResText* begin() const { return data_; }
  const ResText* end() const { return data_ + size_; }
  const ResText* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const ResText& operator[](size_t i) const { return data_[i]; }
  const ResText& front() const { return data_[0]; }
  const ResText& back() const { return data_[size_ - 1]; }

  void reserve(size_t count) {
    Own().reserve(count);
    Sync();
  }
  void clear() {
    block_.reset();
    data_ = nullptr;
    size_ = 0;
  }
  void push_back(ResText name) { emplace_back(std::move(name)); }
  template <class... Args>
  const ResText& emplace_back(Args&&... args) {
    ResText name(std::forward<Args>(args)...);  // before Own(): the arguments may be names of this list
    Own().push_back(std::move(name));
    Sync();
    return back();
  }

  friend bool operator==(const ResInfoDependencies& a, const ResInfoDependencies& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const ResInfoDependencies& a, const std::vector<ResText>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

  // Gives the lists of one configuration read from a file their shared
  // blocks. Lists it hands out stay valid after the pool is gone, as long as
  // the bytes their names borrow.
  class Pool {
   public:
    // Makes `list` a list of `count` names, each borrowing the view one
    // `next()` call gives (a list moved elsewhere would copy them).
    template <class Next>
    void Fill(ResInfoDependencies& list, size_t count, Next&& next) {
      list.clear();
      if (count == 0) return;
      if (!block_ || block_->texts.capacity() - block_->texts.size() < count) NewBlock(count);
      std::vector<ResText>& texts = block_->texts;
      const size_t first = texts.size();
      for (size_t i = 0; i < count; ++i) texts.emplace_back().Borrow(next());  // within capacity: no name moves
      list.block_ = block_;
      list.data_ = texts.data() + first;
      list.size_ = count;
    }

   private:
    void NewBlock(size_t atLeast);
    std::shared_ptr<Block> block_;
    size_t nextBlock_ = 64;  // names; doubles up to a limit, so a small file takes a small block
  };

 private:
  template <class It>
  void Assign(It first, It last) {
    std::vector<ResText>& texts = Own();
    for (; first != last; ++first) texts.emplace_back(*first);
    Sync();
  }
  // The names in a block of this list's own, which the list then covers
  // whole.
  std::vector<ResText>& Own();
  void Sync() {
    data_ = block_->texts.data();
    size_ = block_->texts.size();
  }
  void Take(ResInfoDependencies& other) {
    if (other.block_ && other.block_->shared) {
      Own(other);
      other.clear();
    } else {
      Steal(other);
    }
  }
  // Copies the names of `from` into a block of this list's own.
  void Own(const ResInfoDependencies& from);
  void Steal(ResInfoDependencies& other) noexcept {
    block_ = std::move(other.block_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }

  std::shared_ptr<Block> block_;
  const ResText* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace tessera
