#pragma once
// The shared way to the database for the server side: the unit of work, settings, the audit
// writer, the timestamp, the configured rubric catalogue and the payroll book factory.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/sqlite.h"
#include "payroll/payroll.h"
#include "store/live_database.h"

namespace server {

/// One connection on the database `file` (10 s busy wait, foreign keys on). Reads run outside a
/// transaction; the first INSERT/UPDATE/DELETE/REPLACE opens one that is committed when `fn`
/// returns and rolled back when it throws. Takes no lock: for a file no other thread writes (a
/// staged copy being made ready); the live database is written only through writing().
template <class Fn>
decltype(auto) database(const std::filesystem::path& file, Fn&& fn) {
  db::Connection c(file, std::chrono::seconds(10), db::AutoBegin::BeforeWrite);
  return db::unit_of_work(c, fn);
}

/// The read unit of work on server::DB: one connection that cannot write (a write fails with
/// SQLite's read-only error), outside any transaction. Takes no lock.
template <class Fn>
decltype(auto) database(Fn&& fn) {
  return db::read_unit(DB, std::chrono::seconds(10), fn);
}

/// The write unit of work on server::DB: server::MUTEX, then one immediate transaction that
/// commits when `fn` returns and rolls back when it throws. Every write of the live database
/// goes through it (a payroll book's writes too, as server::payroll() gives it MUTEX). Lock
/// order: acesso's attempt lock, when taken, comes before this one, never after.
template <class Fn>
decltype(auto) writing(Fn&& fn) {
  return db::write_unit(DB, MUTEX, std::chrono::seconds(10), fn);
}

/// The stored text of setting `chave` (even when empty), else `padrao`.
std::optional<std::string> _setting(db::Connection& c, std::string_view chave,
                                    std::optional<std::string> padrao = std::nullopt);

/// Inserts the setting or replaces its value.
void _set_setting(db::Connection& c, std::string_view chave, std::string_view valor);

/// The setting decoded as JSON; `padrao` when absent or not valid JSON.
Json _setting_json(db::Connection& c, std::string_view key, const Json& padrao);

/// The current local timestamp with its UTC offset (same form as payroll::stamp).
std::string now();

/// Appends one audit row in the caller's unit of work (detail cut to 700 code points).
void audit(db::Connection& c, std::string_view action, std::string_view detail);

/// The configured rubrics: built-ins then custom records, with the user's labels and the
/// `oculta` and `custom` flags. A stored record without a text label takes the user's label,
/// else its id. Entries without a text id and kind are skipped; nothing is ever repaired.
std::vector<Json> rubricas(bool incluir_ocultas = true);
/// The same, read on the caller's connection `c`.
std::vector<Json> rubricas(db::Connection& c, bool incluir_ocultas = true);

/// A connection on server::DB for the reads of one request (10 s busy wait, foreign keys on)
/// that cannot write: outside a transaction each statement sees what is committed when it runs;
/// a read that must show one version opens a db::ReadTransaction on it. Takes no lock.
db::Connection read_connection();

/// A new payroll book on server::DB with the catalogue as configured now and server::MUTEX.
Payroll payroll();

}  // namespace server
