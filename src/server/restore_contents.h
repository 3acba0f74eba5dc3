#pragma once
// What an uploaded database holds, once the schema step has run on its staged copy, checked as
// the program will read it: only what it can read as its own may go live.
#include <SQLiteCpp/Database.h>

#include <optional>
#include <string>

namespace server {

/// "Banco danificado." (ValidationError) unless the check `pragma` answers exactly "ok".
void check_whole(SQLite::Database& db, const char* pragma);

/// Where the staged file `db` holds what the program cannot read as its own, as a short
/// description for the error log; nullopt when everything reads as its own. Checked: the shape
/// of its tables and their rows against a new database (database_shape.h), every stored amount
/// within payroll::LIMIT, every setting the program parses as it writes it (the password record
/// whole, the working month a month, the structured settings of the rubrics, ...), each closed
/// month's snapshot as served and read by the reports, shaped as the month state writes it
/// (payroll::state_misfit) about employees of the file, and each advance's stored schedules
/// JSON lists. "Banco danificado." (ValidationError) when the integrity check fails; engine
/// errors pass on.
std::optional<std::string> contents_misfit(SQLite::Database& db);

}  // namespace server
