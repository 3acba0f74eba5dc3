#pragma once
// The calendar reading of a moment, in the computer's own time zone or in UTC.
#include <ctime>

namespace platform {

/// The local reading of `t` and the zone's offset from UTC at that moment, in seconds east.
std::tm local_time(std::time_t t, long& utc_offset_seconds);

/// The UTC reading of `t`.
std::tm utc_time(std::time_t t);

}  // namespace platform
