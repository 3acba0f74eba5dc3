/*
 * Converts between civil dates and day counts, and builds the text functions on top of that. Date
 * arithmetic parses the text, works on the day number and formats the result. Text that is not a
 * real date makes add_days and days_between throw std::invalid_argument, while parse itself only
 * returns nullopt.
 */
#include "common/calendar.h"

#include <fmt/format.h>

#include <stdexcept>

namespace calendar {

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap(year)) return 29;
  return lengths[month - 1];
}

// Howard Hinnant's days_from_civil / civil_from_days.
std::int64_t days_from_civil(const Date& d) {
  // Years are counted from 1 March, so January and February belong to the year before and a leap
  // day falls at the very end.
  std::int64_t y = d.year - (d.month <= 2 ? 1 : 0);
  // Division truncates toward zero, so negative years are shifted first: y = -1 gives era -1 and
  // yoe 399, which keeps yoe within 0..399.
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  std::int64_t yoe = y - era * 400;
  std::int64_t mp = (d.month + 9) % 12;
  // Days before the month, counted from March: for 1 May mp is 2 and (306 + 2) / 5 = 61, the 31
  // days of March plus the 30 of April.
  std::int64_t doy = (153 * mp + 2) / 5 + d.day - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Date civil_from_days(std::int64_t z) {
  z += 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  return Date{static_cast<int>(y + (month <= 2 ? 1 : 0)), static_cast<int>(month), static_cast<int>(day)};
}

std::optional<Date> parse(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  auto digits = [&](std::size_t from, std::size_t n) -> std::optional<int> {
    int v = 0;
    for (std::size_t i = from; i < from + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return std::nullopt;
      v = v * 10 + (s[i] - '0');
    }
    return v;
  };
  auto y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
  if (!y || !m || !d) return std::nullopt;
  // The month range must be tested before days_in_month, which uses the month as a table index
  // unchecked.
  if (*y < 1 || *m < 1 || *m > 12 || *d < 1 || *d > days_in_month(*y, *m)) return std::nullopt;
  return Date{*y, *m, *d};
}

std::string format(const Date& d) { return fmt::format("{:04d}-{:02d}-{:02d}", d.year, d.month, d.day); }

static Date require(std::string_view iso) {
  auto d = parse(iso);
  if (!d) throw std::invalid_argument("not a date: " + std::string(iso));
  return *d;
}

std::string add_days(std::string_view iso, std::int64_t days) {
  return format(civil_from_days(days_from_civil(require(iso)) + days));
}

std::int64_t days_between(std::string_view from, std::string_view to) {
  return days_from_civil(require(to)) - days_from_civil(require(from));
}

int weekday(const Date& d) {
  std::int64_t z = days_from_civil(d);  // 1970-01-01 was a Thursday (3)
  // The remainder is negative for dates before 1970, hence the + 7: z = -1 gives (-1 + 7 + 3) % 7
  // = 2, a Wednesday.
  return static_cast<int>(((z % 7) + 7 + 3) % 7);
}

}  // namespace calendar
