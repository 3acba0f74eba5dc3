/*
 * Reads RLIMIT_NOFILE and lifts its soft value to the hard one, which needs no privilege.
 */
#include "platform/open_files.h"

#include <sys/resource.h>

namespace platform {

unsigned long raise_open_file_limit() {
  rlimit limit{};
  // Zero means the limit could not be read.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // `limit` takes the new value only on success, so a refusal returns the old one.
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return static_cast<unsigned long>(limit.rlim_cur);
}

std::optional<std::uint64_t> open_file_limit() {
  rlimit limit{};
  // A failed query gives the same answer as no limit.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace platform
