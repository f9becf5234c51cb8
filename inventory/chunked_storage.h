#pragma once
// Storage for the working sets of one filter pass that grows without
// moving what it holds: elements and texts go into fixed blocks, so a view
// or reference stays valid while the storage lives, and growing copies
// nothing. Blocks are small enough to come from memory the allocator has
// already handed out once, where a vector doubling into a fresh mapping
// would first touch every page of its new copy.

#include <cstddef>
#include <algorithm>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

// An append-only sequence of T in blocks of kBlock elements.
template <class T, std::size_t kBlock = 1024>
class ChunkedVector {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }
  const T& operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
  T& push_back(T value) {
    if (size_ % kBlock == 0 && size_ / kBlock == blocks_.size()) blocks_.push_back(std::make_unique_for_overwrite<T[]>(kBlock));
    T& slot = (*this)[size_++];
    slot = std::move(value);
    return slot;
  }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
};

// Copies of runs of T, each run back to back in one block; each copy lives
// as long as the arena.
template <class T>
class RunArena {
 public:
  // A copy of `a` followed by `b`.
  std::span<const T> copy(std::span<const T> a, std::span<const T> b = {}) {
    const std::size_t size = a.size() + b.size();
    if (size > free_) {
      const std::size_t block = size > kBlock ? size : kBlock;
      blocks_.push_back(std::make_unique_for_overwrite<T[]>(block));
      next_ = blocks_.back().get();
      free_ = block;
    }
    T* at = next_;
    std::copy(a.begin(), a.end(), at);
    std::copy(b.begin(), b.end(), at + a.size());
    next_ += size;
    free_ -= size;
    return {at, size};
  }

 private:
  static constexpr std::size_t kBlock = 16 * 1024 / sizeof(T);
  std::vector<std::unique_ptr<T[]>> blocks_;
  T* next_ = nullptr;
  std::size_t free_ = 0;
};

// Copies of texts; each copy lives as long as the arena.
class TextArena {
 public:
  // A copy of `a` followed by `b`.
  std::string_view copy(std::string_view a, std::string_view b = {}) {
    std::span<const char> text = chars_.copy(a, b);
    return {text.data(), text.size()};
  }

 private:
  RunArena<char> chars_;
};
