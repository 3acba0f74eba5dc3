#pragma once
// The month validators under the shell's names: the payroll store's own check, which the HTTP
// routes apply to every month they receive. The name key and the other text validators live in
// common/names.h.
#include <string>

#include "common/json.h"

namespace server {

/// The payroll store's month validator under the shell's name.
std::string domain_month(const Json& v);

/// A competence month YYYY-MM (1900-01 to 2199-12, the whole text, nothing trimmed) returned
/// unchanged; else "Competência inválida. Use MM/AAAA, entre 1900 e 2199.".
std::string validate_month(const Json& v);

}  // namespace server
