#pragma once
// The live database and the one lock its writes take. They keep the shell's names: the shell
// settles DB with the other paths (server::load, or server::set_paths in tests) before any other
// thread exists; the store and everything above it read it without locking.
#include <filesystem>
#include <mutex>

namespace server {

/// DATA/kavu.sqlite3: the database file.
extern std::filesystem::path DB;

/// The one process-wide re-entrant write lock.
extern std::recursive_mutex MUTEX;

}  // namespace server
