#pragma once
// The one writer of JSON text. Stored JSON (snapshots, histories, settings, the error log)
// depends on this exact form, so nothing else may serialise JSON.
#include <string>

#include "common/json.h"

namespace json_text {

/// Separators ", " and ": ", keys in insertion order, escapes \" \\ \n \r \t \b \f and
/// \u00XX for other control characters; non-ASCII kept raw, or written as \uXXXX (with
/// surrogate pairs) when `ascii` is set. Floats in shortest round-trip form ("1.0", "1e+16").
std::string dumps(const Json& value, bool ascii = false);

/// Shortest round-trip text of a double, as the writer prints it.
std::string format_double(double value);

}  // namespace json_text
