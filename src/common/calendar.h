#pragma once
// Proleptic Gregorian calendar arithmetic on civil dates and their YYYY-MM-DD texts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace calendar {

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
  auto operator<=>(const Date&) const = default;
};

bool is_leap(int year);
int days_in_month(int year, int month);

/// Days since 1970-01-01 (negative before it).
std::int64_t days_from_civil(const Date& d);
Date civil_from_days(std::int64_t days);

/// Reads YYYY-MM-DD; nullopt when the text is not of that form or the day does not exist.
std::optional<Date> parse(std::string_view iso);

/// Writes YYYY-MM-DD (four-digit year with leading zeros).
std::string format(const Date& d);

/// The date `days` days after `iso` (before it when negative); `iso` must be a valid date.
std::string add_days(std::string_view iso, std::int64_t days);

/// Days from `from` to `to` (positive when `to` is later); both must be valid dates.
std::int64_t days_between(std::string_view from, std::string_view to);

/// Day of the week, 0 = Monday ... 6 = Sunday.
int weekday(const Date& d);

}  // namespace calendar
