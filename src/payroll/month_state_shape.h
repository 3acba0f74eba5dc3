#pragma once
// The month state as the month payroll writes it, for documents that come from elsewhere: a
// closed month's snapshot in a database file the program did not write itself. The page and the
// reports read such a document as they read a computed one, so it must hold what they read, of
// the kinds they read it as.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/json.h"

namespace payroll {

/// Where the MonthState document `state` of month `m` is not shaped as the month state writes
/// it (in Portuguese, the path of the value first: "employees[2].id não é um id"), or nullopt when it is. It holds every key of
/// the month state but `closed` and `closed_at` (which serving a snapshot sets), the lists, texts
/// and objects where the document has them, in each record the members the writer always
/// writes, and of the kinds the writer gives them: amounts integers within their bounds (LIMIT),
/// ids integers from 1 to MAX_ID, every other integer within what the page's numbers hold
/// exactly. Members of its own are let through. Every employee the document refers to is one of
/// its `employees`, each listed once and `known` (an employee of the database), and its totals
/// are the sums of its components, as the page and the reports each add them up.
std::optional<std::string> state_misfit(const Json& state, const std::string& m,
                                        const std::function<bool(std::int64_t)>& known);

}  // namespace payroll
