/*
 * Lenient helpers over ordered JSON values: a missing key, a wrong type or malformed text gives
 * null, false or nullopt instead of an exception.
 */
#include "common/json.h"

#include <limits>

namespace json_util {

const Json& get(const Json& obj, std::string_view key) {
  // One shared null serves every miss, so the returned reference stays valid; a reference to a
  // found value lasts only as long as that value in obj.
  static const Json null_value;
  if (!obj.is_object()) return null_value;
  auto it = obj.find(key);
  return it == obj.end() ? null_value : *it;
}

bool has(const Json& obj, std::string_view key) { return obj.is_object() && obj.contains(key); }

bool truthy(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return false;
    case Json::value_t::boolean:
      return value.get<bool>();
    case Json::value_t::number_integer:
      return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
      return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
      return value.get<double>() != 0.0;
    case Json::value_t::string:
      return !value.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
    case Json::value_t::binary:
      return !value.empty();
  }
  return false;
}

std::optional<std::int64_t> as_int64(const Json& value) {
  // is_number_integer is also true for unsigned values, so they are tested first:
  // 9223372036854775808 gives nullopt instead of wrapping to a negative number.
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::optional<Json> parse(std::string_view text) {
  // The false turns parse exceptions off; malformed text then comes back as a discarded value.
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace json_util
