#pragma once
// Makes the database ready: base tables, default settings rows, then the migration to 310.
namespace server {

inline constexpr int SCHEMA_VERSION = 310;

/// Refuses a database of a newer version before writing anything (Conflict), creates the
/// base tables and default settings rows when missing, then migrates through a payroll book.
void init_schema();

}  // namespace server
