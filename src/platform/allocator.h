#pragma once
// The C library's allocator, held to what a long-running server with a thread per connection
// needs: freed memory goes back to the system instead of staying in per-thread heaps.

namespace platform {

/// Bounds the allocator's heaps for the life of the process. Called at start, before any thread
/// runs: heaps made before it are not bounded. Where the allocator has no such setting, nothing.
void bound_allocator();

/// Gives back to the system what the calling thread's heap holds free; called when a connection's
/// thread ends.
void return_free_memory();

/// For the reading program: freed memory is kept for the next use rather than returned, and
/// large blocks come from the heap instead of fresh mappings, so that a reading finds its pages
/// in place after a warm-up. Nothing where the heap has no such settings.
void keep_freed_memory();

}  // namespace platform
