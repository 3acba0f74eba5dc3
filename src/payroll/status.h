#pragma once
// An employee's status for a month and the freelancer work-day check: pure functions of the
// employee row, the notice start of the active termination and the absence rows.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace payroll {

/// The fields of an employee row the status reads ("" means no date).
struct StatusEmployee {
  std::int64_t id = 0;
  bool active = true;
  std::string_view hired_on;
  std::string_view terminated_on;
  std::string_view aviso_inicio;
};

/// The fields of an absence row the status reads.
struct StatusAbsence {
  std::int64_t employee_id = 0;
  std::string_view kind;
  std::string_view start_date;
  std::string_view end_date;
};

/// The status id, deciding in the order dismissed, not_started, inactive, notice, inss,
/// vacation, active. `absences` may hold other employees' rows; only `e.id`'s count.
/// `first` and `last` are the month's first and last day.
std::string_view status_in(const StatusEmployee& e, std::span<const StatusAbsence> absences, std::string_view first,
                           std::string_view last);

/// Raises Conflict when day `d` may not be marked; `absences` are the employee's own.
void check_work_day(const StatusEmployee& e, std::span<const StatusAbsence> absences, std::string_view d);

/// Views of an employee record and of absence rows (JSON objects keyed by column name). The
/// views point into the JSON texts, which must outlive them and stay unchanged meanwhile.
StatusEmployee status_employee(const Json& e);
std::vector<StatusAbsence> status_absences(const Json& absences);

}  // namespace payroll
