/*
 * Does date arithmetic by turning dates into day numbers and back, so month ends and leap years
 * need no special handling, and finds employees' short names by id.
 */
#include "gestao/support.h"

#include <fmt/format.h>

#include <stdexcept>

namespace gestao {

calendar::Date stored_date(std::string_view text) {
  auto d = calendar::parse(text);
  if (!d) throw std::runtime_error("stored date is not a date: \"" + std::string(text) + "\"");
  return *d;
}

// From 2024-02-28 to 2024-03-01 is 2, as 2024 has a February 29.
std::int64_t days_from(const calendar::Date& from, const calendar::Date& to) {
  return calendar::days_from_civil(to) - calendar::days_from_civil(from);
}

calendar::Date plus_days(const calendar::Date& d, std::int64_t days) {
  return calendar::civil_from_days(calendar::days_from_civil(d) + days);
}

std::string day_month_year(const calendar::Date& d) { return fmt::format("{:02d}/{:02d}/{:04d}", d.day, d.month, d.year); }

std::string day_month(const calendar::Date& d) { return fmt::format("{:02d}/{:02d}", d.day, d.month); }

// Stores views of the short names, not copies, hence the rule that the list must stay unchanged.
ShortNames::ShortNames(const std::vector<Employee>& employees) {
  for (const Employee& e : employees) names_[e.key] = e.short_name;
}

std::string_view ShortNames::operator()(std::int64_t id) const {
  auto it = names_.find(id);
  return it == names_.end() ? std::string_view() : it->second;
}

}  // namespace gestao
