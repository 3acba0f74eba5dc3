#pragma once
// Request keys that have a default when the request leaves them out: a key that is present
// keeps its value, null included, and goes through the validator like any other.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/json.h"
#include "payroll/validation.h"

namespace payroll {

/// The request's value under `key`, or `fallback` when the key is left out.
inline Json field_or(const Json& p, std::string_view key, Json fallback) {
  return json_util::has(p, key) ? json_util::get(p, key) : fallback;
}

/// The free remark under `key` ("Observação", at most 250 code points, may be empty); "" when left out.
inline std::string remark(const Json& p, std::string_view key) {
  return text(field_or(p, key, ""), "Observação", 250, true);
}

/// An amount in cents under `key` (0 allowed); 0 when left out.
inline std::int64_t amount(const Json& p, std::string_view key) { return cents(field_or(p, key, 0)); }

}  // namespace payroll
