/*
 * Uses the reentrant calls, which fill the caller's own tm; the offset comes from tm_gmtoff,
 * daylight saving included.
 */
#include "platform/local_time.h"

namespace platform {

std::tm local_time(std::time_t t, long& utc_offset_seconds) {
  std::tm out{};
  localtime_r(&t, &out);
  utc_offset_seconds = out.tm_gmtoff;
  return out;
}

std::tm utc_time(std::time_t t) {
  std::tm out{};
  gmtime_r(&t, &out);
  return out;
}

}  // namespace platform
