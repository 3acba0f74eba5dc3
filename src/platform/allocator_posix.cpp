#include "platform/allocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

namespace {

// glibc gives each thread that meets a locked heap a heap of its own, up to eight per core. With
// a thread per connection every burst of connections leaves a heap behind per thread, and a heap
// other than the main one only shrinks from its top, which a long-lived block pins: after a burst
// of eight connections the process stayed at about 1.5 times its idle size. Two heaps keep the
// cold month state's time and hand the memory back.
constexpr int HEAPS = 2;

}  // namespace

// Under AddressSanitizer its own allocator serves every block, so glibc's heaps hold nothing to
// give back, and trims from several threads ending at once break glibc's count of the threads on
// each heap: the process then aborts as it exits.
#if defined(__SANITIZE_ADDRESS__)
#define KAVU_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAVU_ADDRESS_SANITIZER
#endif
#endif

void bound_allocator() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, HEAPS);
#endif
}

void return_free_memory() {
#if defined(__GLIBC__) && !defined(KAVU_ADDRESS_SANITIZER)
  malloc_trim(0);
#endif
}

void keep_freed_memory() {
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

}  // namespace platform
