/*
 * Closes the held HANDLE, storing NONE first so a second reset closes nothing.
 */
#include "platform/handle.h"

#include <windows.h>

namespace platform {

bool Handle::reset() {
  if (native_ == NONE) return true;
  return CloseHandle(reinterpret_cast<HANDLE>(std::exchange(native_, NONE))) != 0;
}

}  // namespace platform
