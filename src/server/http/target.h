#pragma once
// Splitting a request target into its path and its query parameters.
#include <string>
#include <string_view>

#include "server/http/handler.h"

namespace web {

struct Target {
  std::string path;   // exactly as sent, never percent-decoded
  std::string query;  // the text after the first "?", empty when there is none
};

/// Drops everything from the first "#", then splits at the first "?".
Target split_target(std::string_view target);

/// Form-encoded parameters: fields separated by "&" only, each split at its first "="; a field
/// without "=" or with an empty value is dropped; "+" reads as a blank and percent escapes are
/// decoded; the bytes, escaped or raw, are read as UTF-8 (invalid bytes become U+FFFD, a
/// malformed escape stays as written).
Query parse_query(std::string_view query);

/// Percent escapes decoded and the bytes read as UTF-8 (invalid ones become U+FFFD), "+" kept
/// (the decoding of one key or value).
std::string percent_decode(std::string_view text);

}  // namespace web
