#include "server/restore.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <array>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "common/errors.h"
#include "common/sqlite.h"
#include "common/text.h"
#include "payroll/data_access.h"
#include "payroll/schema.h"
#include "server/backup_files.h"
#include "server/backup_folder.h"
#include "server/file_access.h"
#include "server/snapshot.h"
#include "server/state.h"

namespace server {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 5> BASE_TABLES = {"employees", "entries", "audits", "settings", "imports"};
constexpr std::size_t ENGINE_TEXT = 100;
const std::string NOT_OURS = "Backup não é deste sistema.";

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

void vet_file(const fs::path& file) {
  try {
    SQLite::Database db = db::open_untrusted(file);
    vet(db);
  } catch (const SQLite::Exception& e) {
    throw HttpError(400, "Banco inválido: " + unicode::cut(e.what(), ENGINE_TEXT));
  }
}

// The extra folder came inside the file, not from the user of this installation: it is kept
// only when it passes the checks a user's choice passes. Any failure while checking refuses it.
bool extra_folder_refused(const std::string& pasta) {
  try {
    return recusa_pasta_extra(pasta).has_value();
  } catch (...) {
    return true;
  }
}

}  // namespace

void restaurar(std::string_view bytes) {
  TempFolder staging;
  const fs::path file = staging.path() / "restore.sqlite3";
  write_file_atomically(file, bytes);
  vet_file(file);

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
  init_schema();

  const std::string pasta = database([](db::Connection& c) { return _setting(c, "backup_pasta").value_or(""); });
  const bool clear_pasta = !pasta.empty() && extra_folder_refused(pasta);
  database([&](db::Connection& c) {
    audit(c, "Backup restaurado", "Restaurado arquivo SQLite local.");
    if (clear_pasta) {
      // Only the value that was checked: a folder chosen meanwhile stays.
      if (c.run("UPDATE settings SET value='' WHERE key='backup_pasta' AND value=?", {pasta}) > 0)
        audit(c, "Backup automático configurado", "Pasta extra: nenhuma");
    }
  });
}

}  // namespace server
