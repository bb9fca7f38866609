#include "decoding/large_block.h"

#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace orvilex {

void LargeBlockDeleter::operator()(void* p) const { std::free(p); }

void* AllocateLargeBlock() {
  void* p = nullptr;
  if (posix_memalign(&p, kLargeBlockBytes, kLargeBlockBytes) != 0 || p == nullptr) {
    throw std::bad_alloc();
  }
#ifdef MADV_HUGEPAGE
  madvise(p, kLargeBlockBytes, MADV_HUGEPAGE);  // a hint; failing it changes nothing
#endif
  return p;
}

}  // namespace orvilex
