#include "platform/local_time.h"

#include <time.h>

namespace platform {

namespace {

/// Seconds from the civil date 1970-01-01 to the reading `tm` taken as UTC (no time zone in it).
long long as_utc_seconds(const std::tm& tm) {
  // Days from civil (proleptic Gregorian), as the program's calendar arithmetic counts them.
  long long y = tm.tm_year + 1900LL - (tm.tm_mon < 2 ? 1 : 0);
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long m = tm.tm_mon + 1;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + tm.tm_mday - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long days = era * 146097 + doe - 719468;
  return days * 86400 + tm.tm_hour * 3600LL + tm.tm_min * 60LL + tm.tm_sec;
}

}  // namespace

std::tm local_time(std::time_t t, long& utc_offset_seconds) {
  std::tm out{};
  localtime_s(&out, &t);
  // The C runtime gives no offset with the reading: it is the reading's distance from UTC's.
  utc_offset_seconds = static_cast<long>(as_utc_seconds(out) - static_cast<long long>(t));
  return out;
}

std::tm utc_time(std::time_t t) {
  std::tm out{};
  gmtime_s(&out, &t);
  return out;
}

}  // namespace platform
