#pragma once
// Reading the columns of a stored row (a Json object keyed by column name).
#include <cstdint>
#include <string_view>

#include "common/json.h"

namespace payroll {

/// The text under `key`, or "" when the key is missing or holds no text.
inline std::string_view row_text(const Json& row, std::string_view key) {
  const Json& v = json_util::get(row, key);
  return v.is_string() ? std::string_view(v.get_ref<const std::string&>()) : std::string_view();
}

/// The integer under `key`, or 0 when the key is missing or holds no integer.
inline std::int64_t row_int(const Json& row, std::string_view key) {
  return json_util::as_int64(json_util::get(row, key)).value_or(0);
}

}  // namespace payroll
