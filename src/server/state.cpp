#include "server/state.h"

namespace server {

std::filesystem::path DB;
std::recursive_mutex MUTEX;

}  // namespace server
