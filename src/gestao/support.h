#pragma once
// Helpers the management reports share: stored dates, day counts and employee names.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/calendar.h"
#include "common/json.h"
#include "gestao/month_facts.h"
#include "payroll/month_support.h"

namespace gestao {

// The reports read documents the way the month payroll builds them.
using payroll::append;
using payroll::object_with_room;
using payroll::row_int;
using payroll::row_list;
using payroll::row_text;

/// A stored YYYY-MM-DD date. The payroll store validates dates on input, so an unreadable one
/// is a fault of the data, raised as an unexpected error (std::runtime_error).
calendar::Date stored_date(std::string_view text);

/// Days from `from` to `to`: positive when `to` is later.
std::int64_t days_from(const calendar::Date& from, const calendar::Date& to);

/// `d` moved `days` days (back when negative).
calendar::Date plus_days(const calendar::Date& d, std::int64_t days);

/// A date written day/month/year, "%d/%m/%Y".
std::string day_month_year(const calendar::Date& d);
/// A date written day/month, "%d/%m".
std::string day_month(const calendar::Date& d);

/// The `short_name` of each EmployeeRecord by `id`; a later record with the same id wins.
class ShortNames {
 public:
  /// `employees` must outlive this index unchanged.
  explicit ShortNames(const std::vector<Employee>& employees);
  /// The employee's short name, or "" when the list holds no such employee.
  std::string_view operator()(std::int64_t id) const;

 private:
  std::unordered_map<std::int64_t, std::string_view> names_;
};

}  // namespace gestao
