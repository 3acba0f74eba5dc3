#include "server/restore.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <fmt/format.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>

#include "common/clock.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/json.h"
#include "common/sqlite.h"
#include "payroll/constants.h"
#include "server/backup_files.h"
#include "server/backup_folder.h"
#include "server/database_shape.h"
#include "server/restore_contents.h"
#include "server/restore_rehearsal.h"
#include "server/settings.h"
#include "server/snapshot.h"
#include "server/state.h"
#include "store/data_access.h"
#include "store/schema.h"

namespace server {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 5> BASE_TABLES = {"employees", "entries", "audits", "settings", "imports"};
// Ids a restored database must still have for new rows: far more than a lifetime of use.
constexpr std::int64_t ID_ROOM = 1'000'000'000;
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

// Told apart by name, so that the person hears which one is missing rather than the engine.
void probe(SQLite::Database& db, const char* table, std::initializer_list<const char*> columns) {
  std::set<std::string, std::less<>> found;
  {
    SQLite::Statement names(db, "SELECT name FROM pragma_table_info(?)");
    names.bind(1, table);
    while (names.executeStep()) found.insert(names.getColumn(0).getString());
  }
  std::string list;
  for (const char* column : columns) {
    if (!found.contains(column))
      throw HttpError(400, fmt::format("Banco inválido: a tabela {} não tem a coluna {}.", table, column));
    if (!list.empty()) list += ',';
    list += column;
  }
  // The names are constants of this file.
  SQLite::Statement rows(db, fmt::format("SELECT {} FROM {} LIMIT 1", list, table));
  while (rows.executeStep()) {
  }
}

void vet(SQLite::Database& db) {
  check_whole(db, "PRAGMA quick_check");
  check_schema(db);
  {
    SQLite::Statement orphans(db, "PRAGMA foreign_key_check");
    if (orphans.executeStep()) throw ValidationError("Integridade referencial inválida.");
  }
  probe(db, "employees", {"id", "reg", "full_name", "short_name", "active"});
  probe(db, "entries", {"employee_id", "competence", "rubric", "cents"});
  SQLite::Statement version(db, "PRAGMA user_version");
  if (version.executeStep() && version.getColumn(0).getInt64() > SCHEMA_VERSION)
    throw Conflict("Banco de uma versão mais nova. Não use este programa para rebaixar o banco.");
  // Before the schema step, whose own rows need ids too.
  if (!ids_within(db, payroll::MAX_ID - ID_ROOM)) throw ValidationError(NOT_OURS);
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

// Whether the data folder's disk lacks the room a restore of `staged` takes: its safety copies
// and the copy over the live database. A disk that cannot be asked is not said to be full.
bool short_of_disk(const fs::path& staged) {
  std::error_code ec;
  const auto size = fs::file_size(staged, ec);
  if (ec) return false;
  const fs::space_info space = fs::space(staged.parent_path(), ec);
  return !ec && space.available < 2 * size + (std::uintmax_t{1} << 20);
}

/// The engine's failure on the staged file in the person's words; `fault` tells whether it is the
/// machine's (a disk, memory) rather than the file's.
std::string reason(const SQLite::Exception& e, const fs::path& staged, bool& fault) {
  fault = false;
  switch (e.getErrorCode() & 0xFF) {
    case SQLITE_NOTADB:
      return "o arquivo não é um banco de dados SQLite";
    case SQLITE_CORRUPT:
      return "o arquivo está danificado";
    case SQLITE_FULL:
      // Also what a numbering at its end answers: only a disk seen full is called full.
      fault = short_of_disk(staged);
      return fault ? "não há espaço livre em disco para prepará-lo" : "o arquivo ultrapassa um limite do SQLite";
    case SQLITE_TOOBIG:
      return "o arquivo guarda um valor grande demais";
    case SQLITE_NOMEM:
      fault = true;
      return "faltou memória para lê-lo";
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
      fault = true;
      return "houve um erro de leitura ou gravação no disco";
    case SQLITE_READONLY:
      return "o arquivo não aceita gravação";
    case SQLITE_CONSTRAINT:
      return "há registros que este sistema não aceita";
    default:
      return "a estrutura do arquivo não é a deste sistema";
  }
}

/// Runs `fn` on the staged file `staged`; an error of the engine there refuses the file in
/// Portuguese. Only a fault of the machine (a disk, memory) goes to the error log, with the
/// engine's words: a file the engine cannot read is the person's input, not the program's error.
template <class Fn>
decltype(auto) refusing_engine_errors(const fs::path& staged, Fn&& fn) {
  try {
    return fn();
  } catch (const SQLite::Exception& e) {
    bool fault = false;
    const std::string why = reason(e, staged, fault);
    if (fault) {
      try {
        erros().registrar_excecao("/api/restore", std::current_exception());
      } catch (...) {
        // The refusal stands without its record (a full disk refuses both).
      }
    }
    throw HttpError(400, "Banco inválido: " + why + ".");
  }
}

/// Vets the staged file; returns the extra backup folder it names.
std::string vet_file(const fs::path& file) {
  return refusing_engine_errors(file, [&] {
    SQLite::Database db = db::open_untrusted(file);
    vet(db);
    return extra_folder_of(db);
  });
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
  refusing_engine_errors(file, [&] {
    std::recursive_mutex staged_lock;  // the staged file is this request's alone
    init_schema(file, staged_lock);
    {
      SQLite::Database db = db::open_untrusted(file);
      if (auto refusal = contents_misfit(db)) throw ValidationError(*refusal);
    }
    // Every read the program would serve from it, made here first with the program's own code.
    if (auto achado = rehearse(file, wallclock::now())) throw ValidationError(achado->frase());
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
  // The schema step's safety copy of the staged file stays in the staging folder and goes with
  // it: it holds the uploaded file as it came, which the person still has.
}

}  // namespace server
