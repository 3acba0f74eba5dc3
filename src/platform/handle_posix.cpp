/*
 * Closes the held descriptor, storing NONE first so a second reset closes nothing.
 */
#include "platform/handle.h"

#include <unistd.h>

namespace platform {

bool Handle::reset() {
  if (native_ == NONE) return true;
  const bool closed = ::close(static_cast<int>(std::exchange(native_, NONE))) == 0;
  return closed;
}

}  // namespace platform
