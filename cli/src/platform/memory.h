// Memory for one large buffer that grows a lot and lives briefly, such as a long line from
// the app: where the system allows, it is a mapping of its own backed by large pages, so
// filling many megabytes costs a few page faults instead of one per 4 KiB.
#pragma once

#include <cstddef>

namespace vellamora::platform {

// Grows (or first makes, when `block` is null) a block of `old_size` bytes to `new_size`,
// keeping its bytes; the new block, or null when there is no memory (the old one is kept).
void* grow_block(void* block, std::size_t old_size, std::size_t new_size);
// Gives back a block made by grow_block, of the size it was last given.
void free_block(void* block, std::size_t size);

}  // namespace vellamora::platform
