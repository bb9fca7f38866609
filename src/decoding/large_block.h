#pragma once
// Memory for the large blocks that hold the records and the raw frame log:
// aligned to 2 MiB and, where the system offers it, backed by huge pages, so
// that filling a million records costs few page faults.

#include <cstddef>
#include <memory>

namespace orvilex {

constexpr std::size_t kLargeBlockBytes = std::size_t(2) << 20;

struct LargeBlockDeleter {
  void operator()(void* p) const;
};

// An uninitialised block of kLargeBlockBytes; throws std::bad_alloc on failure.
void* AllocateLargeBlock();

template <class T>
using LargeBlockPtr = std::unique_ptr<T, LargeBlockDeleter>;

}  // namespace orvilex
