#include "server/restore_contents.h"

#include <sqlite3.h>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include <cstdint>

#include "common/errors.h"
#include "common/json.h"
#include "payroll/constants.h"
#include "server/database_shape.h"

namespace server {

namespace {

/// An amount column, with the bounds that the program's validators keep it in.
struct Amount {
  const char* table;
  const char* column;
  std::int64_t min;
};

// Every stored amount, so that no sum of them can wrap: those with a CHECK of their own too,
// since a CHECK lets a fraction through.
constexpr Amount AMOUNTS[] = {
    {"entries", "cents", 0},          {"free_days", "cents", 1},         {"scheduled_items", "cents", 1},
    {"rescisoes", "verbas_cents", 0}, {"rescisoes", "fgts_cents", 0},    {"ferias", "bruto_cents", 0},
    {"ferias", "desc_cents", 0},      {"employees", "daily_cents", 0},   {"plans", "amount_cents", 0},
    {"plans", "total_cents", 0},      {"saldos_negativos", "cents", 1},  {"vale_operacoes", "valor_cents", 0},
    {"compras_itens", "cents", -payroll::LIMIT},  // a purchase keeps its sign
};

std::optional<std::string> amounts_misfit(SQLite::Database& db) {
  for (const Amount& a : AMOUNTS) {
    // The names are constants of this file; only the bounds are values.
    SQLite::Statement stmt(db, fmt::format("SELECT 1 FROM {0} WHERE typeof({1})<>'integer' OR {1}<? OR {1}>? LIMIT 1",
                                           a.table, a.column));
    stmt.bind(1, a.min);
    stmt.bind(2, payroll::LIMIT);
    if (stmt.executeStep()) return fmt::format("{}.{} holds an amount out of its bounds", a.table, a.column);
  }
  return std::nullopt;
}

/// Whether every row of `sql` holds, in its one column, JSON text of the kind `wanted`, read
/// as the program reads it.
bool documents_hold(SQLite::Database& db, const char* sql, bool (Json::*wanted)() const noexcept) {
  SQLite::Statement stmt(db, sql);
  while (stmt.executeStep()) {
    const auto doc = json_util::parse(stmt.getColumn(0).getString());
    if (!doc || !((*doc).*wanted)()) return false;
  }
  return true;
}

}  // namespace

void check_whole(SQLite::Database& db, const char* pragma) {
  SQLite::Statement check(db, pragma);
  if (!check.executeStep() || check.getColumn(0).getType() != SQLITE_TEXT || check.getColumn(0).getString() != "ok")
    throw ValidationError("Banco danificado.");
}

std::optional<std::string> contents_misfit(SQLite::Database& db) {
  if (!shaped_as_own(db)) return std::string("its tables are not shaped as the program's own");
  if (!rows_meet_own_checks(db)) return std::string("rows break the CHECK constraints of a new database");
  // Now also the indexes against their tables, and the UNIQUE constraints.
  check_whole(db, "PRAGMA integrity_check");
  if (auto misfit = amounts_misfit(db)) return misfit;
  if (!documents_hold(db, "SELECT snapshot FROM month_closures", &Json::is_object))
    return std::string("a closed month's snapshot is not a JSON object");
  if (!documents_hold(db, "SELECT antes FROM vale_operacoes", &Json::is_array) ||
      !documents_hold(db, "SELECT depois FROM vale_operacoes", &Json::is_array))
    return std::string("an advance's stored schedule is not a JSON list");
  return std::nullopt;
}

}  // namespace server
