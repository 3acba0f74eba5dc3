/*
 * Forwards the serving layer's whole-file read to the platform layer unchanged.
 */
#include "server/file_access.h"

#include "platform/files.h"

namespace server {

std::optional<std::string> read_regular_file(const std::filesystem::path& p) { return platform::read_regular_file(p); }

}  // namespace server
