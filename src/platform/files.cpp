#include "platform/files.h"

namespace platform {

bool remove_held_folder(Handle held, const std::filesystem::path& folder) {
  std::error_code ec;
  // While still held: no clean-up takes it half-removed.
  const bool removed = std::filesystem::remove_all(folder, ec) > 0 && !ec;
  held.reset();
  return removed;
}

}  // namespace platform
