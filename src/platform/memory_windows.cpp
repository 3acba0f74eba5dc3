#include "platform/memory.h"

#include <malloc.h>

namespace platform {

// The Windows heap is one per process already.
void bound_allocator() {}

void return_free_memory() { _heapmin(); }

// The Windows heap decides for itself; it keeps freed blocks in its own lists.
void keep_freed_memory() {}

}  // namespace platform
