#pragma once
// Reading the columns of a stored row (a Json object keyed by column name).
#include <string_view>

#include "common/json.h"

namespace payroll {

/// The text under `key`, or "" when the key is missing or holds no text.
inline std::string_view row_text(const Json& row, std::string_view key) {
  const Json& v = json_util::get(row, key);
  return v.is_string() ? std::string_view(v.get_ref<const std::string&>()) : std::string_view();
}

}  // namespace payroll
