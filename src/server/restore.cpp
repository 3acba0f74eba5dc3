#include "server/restore.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <array>
#include <fmt/format.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>

#include "common/errors.h"
#include "common/files.h"
#include "common/json.h"
#include "common/sqlite.h"
#include "common/text.h"
#include "payroll/constants.h"
#include "payroll/data_access.h"
#include "payroll/schema.h"
#include "server/backup_files.h"
#include "server/backup_folder.h"
#include "server/database_shape.h"
#include "server/snapshot.h"
#include "server/state.h"

namespace server {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 5> BASE_TABLES = {"employees", "entries", "audits", "settings", "imports"};
constexpr std::size_t ENGINE_TEXT = 100;
const std::string NOT_OURS = "Backup não é deste sistema.";

// The header's file format versions (offsets 18 and 19): 1 for the rollback journal, 2 for WAL.
// The backup interface copies them verbatim, so a file saved in WAL mode would turn the live
// database to WAL for good (after which a restore of another page size is refused), and a write
// version above 2 would leave it read-only, with no restore able to write over it again. The
// live database always uses the rollback journal; a read version above 2 is left for the engine
// to refuse.
void as_rollback_journal(std::string& bytes) {
  constexpr std::string_view MAGIC{"SQLite format 3\0", 16};
  constexpr std::size_t WRITE_VERSION = 18, READ_VERSION = 19;
  if (bytes.size() < 100 || std::string_view(bytes).substr(0, MAGIC.size()) != MAGIC) return;
  if (bytes[READ_VERSION] != 1 && bytes[READ_VERSION] != 2) return;
  bytes[WRITE_VERSION] = 1;
  bytes[READ_VERSION] = 1;
}

// The five base tables must be tables. This system's schema has no trigger and no view, so a
// file holding one was not written by it, and nothing it carries may run in the live database.
void check_schema(SQLite::Database& db) {
  std::set<std::string, std::less<>> tables;
  SQLite::Statement objects(db, "SELECT type, name FROM sqlite_master");
  while (objects.executeStep()) {
    const std::string type = objects.getColumn(0).getString();
    if (type == "trigger" || type == "view") throw ValidationError(NOT_OURS);
    if (type == "table") tables.insert(objects.getColumn(1).getString());
  }
  for (std::string_view name : BASE_TABLES)
    if (!tables.contains(name)) throw ValidationError(NOT_OURS);
}

/// "Banco danificado." unless the check `pragma` answers exactly "ok".
void check_whole(SQLite::Database& db, const char* pragma) {
  SQLite::Statement check(db, pragma);
  if (!check.executeStep() || check.getColumn(0).getType() != SQLITE_TEXT || check.getColumn(0).getString() != "ok")
    throw ValidationError("Banco danificado.");
}

void fetch_all(SQLite::Database& db, const char* sql) {
  SQLite::Statement stmt(db, sql);
  while (stmt.executeStep()) {
  }
}

void vet(SQLite::Database& db) {
  check_whole(db, "PRAGMA quick_check");
  check_schema(db);
  {
    SQLite::Statement orphans(db, "PRAGMA foreign_key_check");
    if (orphans.executeStep()) throw ValidationError("Integridade referencial inválida.");
  }
  fetch_all(db, "SELECT id,reg,full_name,short_name,active FROM employees LIMIT 1");
  fetch_all(db, "SELECT employee_id,competence,rubric,cents FROM entries LIMIT 1");
  SQLite::Statement version(db, "PRAGMA user_version");
  if (version.executeStep() && version.getColumn(0).getInt64() > SCHEMA_VERSION)
    throw Conflict("Banco de uma versão mais nova. Não use este programa para rebaixar o banco.");
}

// The extra backup folder that the file names (empty when none). Not part of the vetting: a
// file whose settings cannot be read this way has no folder to keep or clear.
std::string extra_folder_of(SQLite::Database& db) {
  try {
    SQLite::Statement stmt(db, "SELECT value FROM settings WHERE key='backup_pasta'");
    return stmt.executeStep() ? stmt.getColumn(0).getString() : std::string();
  } catch (const SQLite::Exception&) {
    return {};
  }
}

/// Runs `fn`; an error of the engine there refuses the file with the engine's own words.
template <class Fn>
decltype(auto) refusing_engine_errors(Fn&& fn) {
  try {
    return fn();
  } catch (const SQLite::Exception& e) {
    throw HttpError(400, "Banco inválido: " + unicode::cut(e.what(), ENGINE_TEXT));
  }
}

/// Vets the staged file; returns the extra backup folder it names.
std::string vet_file(const fs::path& file) {
  return refusing_engine_errors([&] {
    SQLite::Database db = db::open_untrusted(file);
    vet(db);
    return extra_folder_of(db);
  });
}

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

/// What the program reads from the file, checked as it will read it, once the schema step has
/// run: the shape of the tables, every row against the CHECK constraints of a new database and
/// against the file's own constraints and indexes, the amounts, and the stored JSON documents.
void check_contents(SQLite::Database& db) {
  if (!shaped_as_own(db) || !rows_meet_own_checks(db)) throw ValidationError(NOT_OURS);
  // Now also the indexes against their tables, and the UNIQUE constraints.
  check_whole(db, "PRAGMA integrity_check");
  for (const Amount& a : AMOUNTS) {
    // The names are constants of this file; only the bounds are values.
    SQLite::Statement stmt(db, fmt::format("SELECT 1 FROM {0} WHERE typeof({1})<>'integer' OR {1}<? OR {1}>? LIMIT 1",
                                           a.table, a.column));
    stmt.bind(1, a.min);
    stmt.bind(2, payroll::LIMIT);
    if (stmt.executeStep()) throw ValidationError(NOT_OURS);
  }
  if (!documents_hold(db, "SELECT snapshot FROM month_closures", &Json::is_object) ||
      !documents_hold(db, "SELECT antes FROM vale_operacoes", &Json::is_array) ||
      !documents_hold(db, "SELECT depois FROM vale_operacoes", &Json::is_array))
    throw ValidationError(NOT_OURS);
}

/// Moves the safety copies that the schema step made of the staged file into the backups
/// folder, now that the file is the live database. Best effort: the restore has happened, and
/// the file they hold is the one the user uploaded.
void keep_safety_copies(const fs::path& folder) noexcept {
  std::error_code ec;
  std::vector<fs::path> copies;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) copies.push_back(it->path());
  // The safety snapshot has just made the backups folder.
  for (const fs::path& copy : copies) fs::rename(copy, BACKUP_DIR / copy.filename(), ec);
}

// The extra folder came inside the file, not from the user of this installation: it is kept
// only when it passes the checks a user's choice passes. Any failure while checking refuses it.
bool extra_folder_refused(const std::string& pasta) {
  if (pasta.empty()) return false;
  try {
    return recusa_pasta_extra(pasta).has_value();
  } catch (...) {
    return true;
  }
}

}  // namespace

void restaurar(std::string bytes) {
  // In the data folder rather than the system's: on the database's own file system, and a
  // folder that a crash leaves is removed by the next start.
  files::TempFolder staging(DATA, "restauracao");
  const fs::path file = staging.path() / "restore.sqlite3";
  as_rollback_journal(bytes);
  write_file_atomically(file, bytes);
  std::string().swap(bytes);  // up to 70 MiB no longer needed
  const std::string pasta = vet_file(file);
  // Tested before the lock: the folder may be a slow or absent drive, and writers must not wait on it.
  const bool clear_pasta = extra_folder_refused(pasta);

  // Everything that makes the file ready happens to the staged copy, before the live database
  // is touched: the schema step (which may refuse the file), the checks of what it then holds,
  // and the restore's audit rows, so that the one copy below brings them all with the data. A
  // crash anywhere before the copy leaves the live database as it was; after it, the restored
  // database already says it was restored.
  refusing_engine_errors([&] {
    std::recursive_mutex staged_lock;  // the staged file is this request's alone
    init_schema(file, staged_lock);
    {
      SQLite::Database db = db::open_untrusted(file);
      check_contents(db);
    }
    database(file, [&](db::Connection& c) {
      audit(c, "Backup restaurado", "Restaurado arquivo SQLite local.");
      if (clear_pasta && c.run("UPDATE settings SET value='' WHERE key='backup_pasta' AND value=?", {pasta}) > 0)
        audit(c, "Backup automático configurado", "Pasta extra: nenhuma");
    });
  });

  std::lock_guard<std::recursive_mutex> lock(MUTEX);
  snapshot("antes_restauracao");
  {
    SQLite::Database source = db::open_untrusted(file);
    database([&](db::Connection& live) { db::copy_over(source, live); });
  }
  // A preview was matched against the data that has just gone; none may be committed now.
  PREVIEWS.clear();
  COMPRAS_PREVIEWS.clear();
  LOTE_PREVIEWS.clear();
  ++RESTAURACOES;
  keep_safety_copies(staging.path() / "backups");
}

}  // namespace server
