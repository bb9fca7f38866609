#pragma once
// Memory for the large blocks that hold the records and the raw frame log:
// aligned to 2 MiB and, where the system offers it, backed by huge pages, so
// that filling a million records costs few page faults.

#include <cstddef>
#include <memory>
#include <vector>

namespace orvilex {

constexpr std::size_t kLargeBlockBytes = std::size_t(2) << 20;

struct LargeBlockDeleter {
  void operator()(void* p) const;
};

// An uninitialised block of kLargeBlockBytes; throws std::bad_alloc on failure.
void* AllocateLargeBlock();

template <class T>
using LargeBlockPtr = std::unique_ptr<T, LargeBlockDeleter>;

// An array of trivially copyable items that grows a large block at a time:
// nothing already there moves, and no capacity is held beyond one block.
template <class T>
class BlockArray {
 public:
  static constexpr std::size_t kPerBlock = kLargeBlockBytes / sizeof(T);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    size_ = 0;
  }
  void push_back(const T& item) {
    if (size_ % kPerBlock == 0) blocks_.emplace_back(static_cast<T*>(AllocateLargeBlock()));
    blocks_.back().get()[size_ % kPerBlock] = item;
    ++size_;
  }
  void pop_back() {
    if (size_ > 0) --size_;
  }
  const T& operator[](std::size_t i) const { return blocks_[i / kPerBlock].get()[i % kPerBlock]; }
  const T& back() const { return (*this)[size_ - 1]; }

 private:
  std::vector<LargeBlockPtr<T>> blocks_;
  std::size_t size_ = 0;
};

}  // namespace orvilex
