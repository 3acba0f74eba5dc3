#pragma once
// The display number of an installment advance, shared by its operations and its view.
#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace payroll {

/// "V-" and the plan id, zero-padded to six digits (longer ids are written whole).
inline std::string advance_number(std::int64_t plan_id) { return fmt::format("V-{:06d}", plan_id); }

}  // namespace payroll
