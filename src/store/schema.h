#pragma once
// Makes the database ready: base tables, default settings rows, then the migration to 310.
#include <filesystem>
#include <mutex>

namespace server {

inline constexpr int SCHEMA_VERSION = 310;

/// Refuses a database of a newer version before writing anything (Conflict), creates the
/// base tables and default settings rows when missing, then migrates through a payroll book
/// with the catalogue the file configures, whose lock is `lock` and whose safety copy goes
/// into the folder "backups" beside `file`.
void init_schema(const std::filesystem::path& file, std::recursive_mutex& lock);

/// The schema step on the live database (server::DB) under server::MUTEX.
void init_schema();

}  // namespace server
