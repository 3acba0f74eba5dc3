#include "platform/memory.h"

#include <malloc.h>

namespace platform {

namespace {

// glibc gives each thread that meets a locked heap a heap of its own, up to eight per core. With
// a thread per connection every burst of connections leaves a heap behind per thread, and a heap
// other than the main one only shrinks from its top, which a long-lived block pins: after a burst
// of eight connections the process stayed at about 1.5 times its idle size. Two heaps keep the
// cold month state's time and hand the memory back.
constexpr int HEAPS = 2;

}  // namespace

void bound_allocator() { mallopt(M_ARENA_MAX, HEAPS); }

void return_free_memory() { malloc_trim(0); }

void keep_freed_memory() {
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

}  // namespace platform
