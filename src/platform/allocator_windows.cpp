#include "platform/allocator.h"

#include <malloc.h>

namespace platform {

// The Windows heap has no per-thread heaps to bound.
void bound_allocator() {}

void return_free_memory() { _heapmin(); }

// The Windows heap decides for itself; it keeps freed blocks in its own lists.
void keep_freed_memory() {}

}  // namespace platform
