/*
 * Defines the path and lock that the header declares extern.
 */
#include "store/live_database.h"

namespace server {

std::filesystem::path DB;

std::recursive_mutex MUTEX;

}  // namespace server
