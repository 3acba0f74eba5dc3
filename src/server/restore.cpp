#include "server/restore.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <array>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>

#include "common/errors.h"
#include "common/files.h"
#include "common/sqlite.h"
#include "common/text.h"
#include "payroll/data_access.h"
#include "payroll/schema.h"
#include "server/backup_files.h"
#include "server/backup_folder.h"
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

void fetch_all(SQLite::Database& db, const char* sql) {
  SQLite::Statement stmt(db, sql);
  while (stmt.executeStep()) {
  }
}

void vet(SQLite::Database& db) {
  {
    SQLite::Statement check(db, "PRAGMA quick_check");
    if (!check.executeStep() || check.getColumn(0).getType() != SQLITE_TEXT || check.getColumn(0).getString() != "ok")
      throw ValidationError("Banco danificado.");
  }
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

/// Vets the staged file; returns the extra backup folder it names.
std::string vet_file(const fs::path& file) {
  try {
    SQLite::Database db = db::open_untrusted(file);
    vet(db);
    return extra_folder_of(db);
  } catch (const SQLite::Exception& e) {
    throw HttpError(400, "Banco inválido: " + unicode::cut(e.what(), ENGINE_TEXT));
  }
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

  // The restore's audit rows go into the staged file, so that the one copy below brings them
  // with the data: written after it, a crash in between would leave a restored database that
  // does not say it was restored.
  // Its schema is the one the live connections use once it is restored, no more trusted here.
  try {
    db::Connection staged(file, std::chrono::seconds(10), db::AutoBegin::BeforeWrite);
    db::unit_of_work(staged, [&](db::Connection& c) {
      audit(c, "Backup restaurado", "Restaurado arquivo SQLite local.");
      if (clear_pasta && c.run("UPDATE settings SET value='' WHERE key='backup_pasta' AND value=?", {pasta}) > 0)
        audit(c, "Backup automático configurado", "Pasta extra: nenhuma");
    });
  } catch (const SQLite::Exception& e) {
    throw HttpError(400, "Banco inválido: " + unicode::cut(e.what(), ENGINE_TEXT));
  }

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
  init_schema();
}

}  // namespace server
