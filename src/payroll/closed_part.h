#pragma once
// One person's part of a closed month, cut from the month's stored snapshot.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/json.h"

namespace payroll {

/// The part of closed month `m` that concerns employee `eid`, from its stored `snapshot` text and
/// closing time: "month", the members that list people's records (each with only the employee's
/// records, in the stored order), and the closing flags, in the order of the month state
/// (closed_state). Only the employee's records are parsed; the rest of the text is walked over.
/// A snapshot that is not a well-formed object is read whole, and refused as closed_state
/// refuses it.
Json closed_person(const std::string& m, std::string_view snapshot, const Json& closed_at, std::int64_t eid);

}  // namespace payroll
