/*
 * On Linux a block is an anonymous mapping of its own, which mremap can grow by moving pages
 * instead of copying bytes; elsewhere the C heap serves.
 */
#include "platform/memory.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vellamora::platform {

#if defined(__linux__)

void* grow_block(void* block, std::size_t old_size, std::size_t new_size) {
  void* grown = block ? ::mremap(block, old_size, new_size, MREMAP_MAYMOVE)
                      : ::mmap(nullptr, new_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // A failed mremap leaves the old mapping in place, so the caller still owns its block.
  if (grown == MAP_FAILED) return nullptr;
  // Only a hint: without large pages the block works the same.
  ::madvise(grown, new_size, MADV_HUGEPAGE);
  return grown;
}

void free_block(void* block, std::size_t size) {
  // munmap needs the block's current length.
  if (block) ::munmap(block, size);
}

#else

void* grow_block(void* block, std::size_t, std::size_t new_size) { return std::realloc(block, new_size); }

void free_block(void* block, std::size_t) { std::free(block); }

#endif

}  // namespace vellamora::platform
