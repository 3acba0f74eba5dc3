#pragma once
// How vacations spread over payroll months, on plans and items read beforehand: one vacation
// or many are computed from a few set-based queries rather than a query per month walked.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/sqlite.h"
#include "payroll/month_support.h"

namespace payroll {

/// The vacation base that a stored `ferias_base` text names: "30" or "mes", a JSON-quoted value
/// read as its bare text; nullopt for any other text (which the month reads as "30").
std::optional<std::string> stored_base(std::string_view value);

/// The plans of some employees and their items over a range of months.
class PlanIndex {
 public:
  /// The plans of the employees `ids` that may be live between month `first` and month `last`,
  /// and their items of those months: two queries, whatever the number of employees.
  static PlanIndex of_employees(db::Connection& c, const std::vector<std::int64_t>& ids, std::string_view first,
                                std::string_view last);

  /// The employee's plan occurrences of month `comp` (PlanOccurrence records, in plan order).
  std::vector<Json> occurrences(std::int64_t eid, std::string_view comp, const RubricLabels& labels,
                                const std::unordered_map<std::string, std::string>& kinds) const;

 private:
  struct Item {
    std::string competence;
    std::int64_t cents = 0;
    std::int64_t installment_no = 0;
    std::int64_t installment_total = 0;
    std::string state;
  };
  struct Plan {
    std::int64_t id = 0;
    std::string rubric, kind, start_month, end_month, cancelled_from;
    std::int64_t amount_cents = 0;
    std::vector<Item> items;  // by month, then installment number
  };

  std::unordered_map<std::int64_t, std::vector<Plan>> by_employee_;  // each list in plan id order
};

/// The VacationCalculation of ferias row `f` under `base`, its occurrences taken from `plans`.
Json vacation_calculation(const Json& f, std::string_view base, const PlanIndex& plans, const RubricLabels& labels,
                          const std::unordered_map<std::string, std::string>& kinds);

/// The months a vacation walks: from the earlier of its payment month and its start month up
/// to its end month, ascending.
std::vector<std::string> vacation_months(const Json& f);

}  // namespace payroll
