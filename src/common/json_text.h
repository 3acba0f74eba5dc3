#pragma once
// The one writer of JSON text. Stored JSON (snapshots, histories, settings, the error log)
// depends on this exact form, so nothing else may serialise JSON.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/json.h"

namespace json_text {

/// Separators ", " and ": ", keys in insertion order, escapes \" \\ \n \r \t \b \f and
/// \u00XX for other control characters; non-ASCII kept raw, or written as \uXXXX (with
/// surrogate pairs) when `ascii` is set. Floats in shortest round-trip form ("1.0", "1e+16").
std::string dumps(const Json& value, bool ascii = false);

/// Shortest round-trip text of a double, as the writer prints it.
std::string format_double(double value);

// The same writer appending to a caller's buffer, piece by piece, for documents written
// straight from their sources (a reused buffer keeps its capacity from one document to the next).

/// Appends `value` as dumps() writes it.
void append(std::string& out, const Json& value, bool ascii = false);
/// Appends `text` as a JSON string.
void append_string(std::string& out, std::string_view text, bool ascii = false);
void append_integer(std::string& out, std::int64_t value);
void append_double(std::string& out, double value);

}  // namespace json_text
