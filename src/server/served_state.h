#pragma once
// The month state as the interface is served it: the month payroll's document plus the logo flag.
#include <filesystem>
#include <optional>
#include <string>

#include "common/json.h"
#include "common/sqlite.h"

namespace server {

/// The first of DATA/logo.png, logo.jpeg and logo.webp that exists as a regular file (not a link).
std::optional<std::filesystem::path> get_logo_path();

/// Payroll::get_state(month) of a fresh book (a closed month from its snapshot) with `has_logo`
/// added as of now; an invalid month raises the month validator's error.
Json get_state(const std::string& month);

/// The JSON text of get_state(month), byte for byte, written into `out` (emptied first). The
/// catalogue and the month are read on the caller's read connection `reads`; a month asked
/// again while the database and the logo flag are unchanged is answered from state_cache().
void write_state(db::Connection& reads, const std::string& month, std::string& out);

}  // namespace server
