#include "decoding/large_block.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace orvilex {

void LargeBlockDeleter::operator()(void* p) const {
  if (p != nullptr) munmap(p, kLargeBlockBytes);
}

void* AllocateLargeBlock() {
  // Twice the size is mapped and all but one aligned block given back at
  // once, so every block costs exactly its own size in address space.
  const std::size_t span = 2 * kLargeBlockBytes;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned =
      (start + kLargeBlockBytes - 1) & ~(std::uintptr_t(kLargeBlockBytes) - 1);
  const std::size_t head = aligned - start;
  const std::size_t tail = span - head - kLargeBlockBytes;
  if (head > 0) munmap(mapped, head);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + kLargeBlockBytes), tail);
  void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(p, kLargeBlockBytes, MADV_HUGEPAGE);  // a hint; failing it changes nothing
#endif
  return p;
}

}  // namespace orvilex
