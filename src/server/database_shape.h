#pragma once
// Whether a database file is shaped as this system's own: the tables the program reads as the
// schema step makes them in a new database, so that every read and write of the program means
// on it what it means on a database the program created.
#include <SQLiteCpp/Database.h>

#include <cstdint>

namespace server {

/// Whether `db`, after the schema step has run on it, is shaped as the schema step shapes a new
/// database: text encoding UTF-8; each table of a new database there as an ordinary table with
/// the same columns (declared type, collation, NOT NULL, default, primary key position,
/// AUTOINCREMENT), in any order, and the same indexes, UNIQUE constraints included; of the
/// foreign keys (RESTRICT and NO ACTION taken as one), CHECK expressions and conflict clauses,
/// none but those of a new database, though an older edition's table may lack some; no index
/// of its own on a table the program never reads, and no table of another kind. A column of
/// its own may stay when no write of the program can trip on it: not generated, not in the
/// key, and NULL or a literal default when none is given. Engine errors pass on.
bool shaped_as_own(SQLite::Database& db);

/// Whether every row of `db` meets the CHECK constraints of a new database, whether its own
/// tables declare them or not. For a database that shaped_as_own accepts; engine errors pass on.
bool rows_meet_own_checks(SQLite::Database& db);

/// Whether every id of `db`'s tables that a new database numbers by an `id` column lies within
/// 1 … `highest`, and every AUTOINCREMENT counter of the file within 0 … `highest`. For any file
/// holding the base tables, before or after the schema step (a table or an id column it lacks
/// has no id to judge); engine errors pass on.
bool ids_within(SQLite::Database& db, std::int64_t highest);

}  // namespace server
