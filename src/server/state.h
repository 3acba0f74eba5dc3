#pragma once
// Process-wide state shared by every thread of the program.
#include <filesystem>
#include <mutex>

namespace server {

/// The database file `kavu.sqlite3` in the data folder; set once at start-up.
extern std::filesystem::path DB;

/// The one process-wide re-entrant write lock.
extern std::recursive_mutex MUTEX;

}  // namespace server
