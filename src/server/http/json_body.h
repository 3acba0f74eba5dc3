#pragma once
// Decoding a request body as JSON text.
#include <cstddef>
#include <optional>
#include <string_view>

#include "common/json.h"

namespace web {

/// Deepest nesting of arrays and objects that a request body may have.
inline constexpr std::size_t MAX_JSON_DEPTH = 512;

/// The value the bytes hold, their encoding detected as RFC 4627 does (UTF-8 unless the first
/// bytes show UTF-16 or UTF-32; a byte-order mark is honoured and skipped); nullopt when they
/// cannot be decoded, are not valid JSON, or nest deeper than MAX_JSON_DEPTH (told before
/// parsing, whose recursion such a body would otherwise exhaust): a bad body, never a fault.
std::optional<Json> parse_json_body(std::string_view bytes);

}  // namespace web
