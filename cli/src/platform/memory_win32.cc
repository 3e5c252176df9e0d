#include "platform/memory.h"

#include <cstdlib>

namespace vellamora::platform {

// Large pages need a privilege that users do not have; the C heap does as well as anything.
void* grow_block(void* block, std::size_t, std::size_t new_size) { return std::realloc(block, new_size); }

void free_block(void* block, std::size_t) { std::free(block); }

}  // namespace vellamora::platform
