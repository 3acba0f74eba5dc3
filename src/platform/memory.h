#pragma once
// How the process's heap gives memory back to the system.

namespace platform {

/// Bounds the allocator's heaps for the life of the process: freed memory goes back to the system
/// instead of staying in per-thread heaps. Called at start, before any thread runs: heaps made
/// before it are not bounded. Nothing where the heap has no such setting.
void bound_allocator();

/// Returns the heap's free memory to the system (after a connection's requests end), so that an
/// idle program holds little.
void return_free_memory();

/// For the reading program: freed memory is kept for the next use rather than returned, and
/// large blocks come from the heap instead of fresh mappings, so that a reading finds its pages
/// in place after a warm-up. Nothing where the heap has no such settings.
void keep_freed_memory();

}  // namespace platform
