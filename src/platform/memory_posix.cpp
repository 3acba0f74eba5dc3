#include "platform/memory.h"

#include <malloc.h>

namespace platform {

void return_free_memory() { malloc_trim(0); }

void keep_freed_memory() {
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

}  // namespace platform
