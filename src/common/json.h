#pragma once
// Request bodies and documents are ordered JSON objects: key order is kept, ints and floats apart.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace json_util {

/// The value under `key`, or null when the key is missing or `obj` is not an object.
const Json& get(const Json& obj, std::string_view key);

/// Whether `obj` is an object holding `key` (a present null counts as present).
bool has(const Json& obj, std::string_view key);

/// Python-like truthiness: null, false, 0, 0.0, "", [] and {} are false.
bool truthy(const Json& value);

/// True only for the JSON value true.
inline bool is_true(const Json& value) { return value.is_boolean() && value.get<bool>(); }

/// A JSON number written without fraction or exponent (never a boolean).
inline bool is_integer(const Json& value) { return value.is_number_integer(); }

/// The value as a signed 64-bit integer, when it is an integer that fits.
std::optional<std::int64_t> as_int64(const Json& value);

/// Parses text as JSON; nullopt when it is not valid JSON.
std::optional<Json> parse(std::string_view text);

}  // namespace json_util
