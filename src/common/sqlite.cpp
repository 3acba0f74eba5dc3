#include "common/sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <system_error>
#include <thread>

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Exception.h>

#include "common/files.h"
#include "common/utf8_path.h"

namespace db {

void Param::bind(SQLite::Statement& stmt, int index) const {
  switch (kind_) {
    case Kind::Null:
      stmt.bind(index);
      return;
    case Kind::Int:
      stmt.bind(index, static_cast<int64_t>(int_));
      return;
    case Kind::Real:
      stmt.bind(index, real_);
      return;
    case Kind::Text:
      stmt.bind(index, std::string(text_));  // copied by SQLite, so the view need not outlive the call
      return;
  }
}

namespace {

// SQLite's memory statistics count every allocation of every thread under one global mutex, so
// parallel requests queued on it; nothing here reads them. Valid only before SQLite initialises,
// which the first connection does.
void configure_once() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

// A database file that does not exist yet is made private before SQLite creates it (SQLite
// gives its journals the mode of the database file).
std::string private_path(const std::filesystem::path& path) {
  configure_once();
  if (!path.empty() && path != ":memory:") files::create_private_file(path);
  return utf8_path::text(path);
}

}  // namespace

// No per-connection mutex: a connection is opened, used and closed on one thread.
Connection::Connection(const std::filesystem::path& path, std::chrono::milliseconds busy, AutoBegin auto_begin)
    : db_(private_path(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX,
          static_cast<int>(busy.count())),
      auto_begin_(auto_begin),
      busy_(busy) {
  db_.exec("PRAGMA foreign_keys=ON");
  db_.exec("PRAGMA busy_timeout=" + std::to_string(busy.count()));
}

void Connection::exec(const std::string& sql) {
  // A script first ends any transaction that the connection opened by itself, as scripts
  // of schema statements are meant to run outside of one.
  if (auto_begin_ == AutoBegin::BeforeWrite && in_transaction()) commit();
  db_.exec(sql);
}

void Connection::maybe_begin(const std::string& sql) {
  if (auto_begin_ != AutoBegin::BeforeWrite || in_transaction()) return;
  std::size_t i = 0;
  while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
  std::string word;
  while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
    word.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++]))));
  if (word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "REPLACE") db_.exec("BEGIN");
}

SQLite::Statement Connection::query(const std::string& sql, Params params) {
  maybe_begin(sql);
  SQLite::Statement stmt(db_, sql);
  int index = 1;
  for (const Param& p : params) p.bind(stmt, index++);
  return stmt;
}

int Connection::run(const std::string& sql, Params params) {
  SQLite::Statement stmt = query(sql, params);
  while (stmt.executeStep()) {
  }
  return sqlite3_changes(db_.getHandle());
}

namespace {

// A statement's column names, each with the key slot it fills: a repeated name fills the
// slot of its first occurrence, so the later column's value wins, as with keyed assignment.
struct ColumnKeys {
  std::vector<std::string> names;  // distinct, in column order
  std::vector<std::size_t> slot;   // per column
};

ColumnKeys column_keys(const SQLite::Statement& stmt) {
  ColumnKeys keys;
  int n = stmt.getColumnCount();
  for (int i = 0; i < n; ++i) {
    std::string name = stmt.getColumnName(i);
    auto found = std::find(keys.names.begin(), keys.names.end(), name);
    keys.slot.push_back(static_cast<std::size_t>(found - keys.names.begin()));
    if (found == keys.names.end()) keys.names.push_back(std::move(name));
  }
  return keys;
}

Json column_value(const SQLite::Column& col) {
  switch (col.getType()) {
    case SQLITE_INTEGER:
      return col.getInt64();
    case SQLITE_FLOAT:
      return col.getDouble();
    case SQLITE_TEXT:
    case SQLITE_BLOB:
      return col.getString();
    default:
      return nullptr;
  }
}

// The object is built with room for `spare` more keys: growing an object of pairs with a
// const key copies every value, so callers that append say so up front.
Json read_row(const SQLite::Statement& stmt, const ColumnKeys& keys, std::size_t spare) {
  Json out = Json::object();
  auto& fields = out.get_ref<Json::object_t&>();
  fields.reserve(keys.names.size() + spare);
  for (std::size_t i = 0; i < keys.slot.size(); ++i) {
    Json value = column_value(stmt.getColumn(static_cast<int>(i)));
    if (keys.slot[i] < fields.size())
      fields.begin()[static_cast<std::ptrdiff_t>(keys.slot[i])].second = std::move(value);
    else
      fields.emplace_back(keys.names[keys.slot[i]], std::move(value));
  }
  return out;
}

}  // namespace

Json row_object(const SQLite::Statement& stmt, std::size_t spare) { return read_row(stmt, column_keys(stmt), spare); }

std::optional<Json> Connection::row(const std::string& sql, Params params) {
  SQLite::Statement stmt = query(sql, params);
  if (!stmt.executeStep()) return std::nullopt;
  return row_object(stmt);
}

std::vector<Json> Connection::rows(const std::string& sql, Params params, std::size_t spare) {
  SQLite::Statement stmt = query(sql, params);
  const ColumnKeys keys = column_keys(stmt);
  std::vector<Json> out;
  while (stmt.executeStep()) out.push_back(read_row(stmt, keys, spare));
  return out;
}

std::optional<std::int64_t> Connection::int_value(const std::string& sql, Params params) {
  SQLite::Statement stmt = query(sql, params);
  if (!stmt.executeStep() || stmt.getColumn(0).isNull()) return std::nullopt;
  return stmt.getColumn(0).getInt64();
}

std::optional<std::string> Connection::text_value(const std::string& sql, Params params) {
  SQLite::Statement stmt = query(sql, params);
  if (!stmt.executeStep() || stmt.getColumn(0).isNull()) return std::nullopt;
  return stmt.getColumn(0).getString();
}

std::int64_t Connection::last_insert_id() const { return db_.getLastInsertRowid(); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_.getHandle()) == 0; }

void Connection::begin_immediate() { db_.exec("BEGIN IMMEDIATE"); }

void Connection::commit() { db_.exec("COMMIT"); }

void Connection::rollback() noexcept {
  if (!in_transaction()) return;
  try {
    db_.exec("ROLLBACK");
  } catch (...) {
    // Closing the connection rolls back whatever is left.
  }
}

void backup_copy(Connection& source, const std::filesystem::path& target) {
  using Clock = std::chrono::steady_clock;
  files::TempFile temp(target);  // declared first: removed after the destination is closed
  {
    SQLite::Database dest(utf8_path::text(temp.path()),
                          SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX);
    sqlite3_backup* backup = sqlite3_backup_init(dest.getHandle(), "main", source.raw().getHandle(), "main");
    if (!backup) throw SQLite::Exception(dest.getHandle(), sqlite3_errcode(dest.getHandle()));
    // Each step already waits on the source's busy handler; the whole copy gets that same wait,
    // so a database held by another process fails the copy instead of stalling, for ever, every
    // writer queued behind the caller's lock.
    const auto deadline = Clock::now() + source.busy_timeout();
    int rc;
    while (true) {
      rc = sqlite3_backup_step(backup, -1);
      if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || Clock::now() >= deadline) break;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(50)));
    }
    int finish_rc = sqlite3_backup_finish(backup);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
      throw SQLite::Exception("database copy failed: the database stayed locked beyond the busy wait", rc);
    if (rc != SQLITE_DONE) throw SQLite::Exception("database copy failed", rc);
    if (finish_rc != SQLITE_OK) throw SQLite::Exception("database copy failed", finish_rc);
  }
  temp.commit();
}

bool is_constraint_error(const SQLite::Exception& e) {
  int code = e.getErrorCode() & 0xFF;
  return code == SQLITE_CONSTRAINT || code == SQLITE_MISMATCH;
}

SQLite::Database open_untrusted(const std::filesystem::path& path) {
  // Read-only by query_only rather than by the open flag: SQLite does not even parse the CHECK
  // constraints of a database opened read-only, so an integrity check there would pass rows
  // that the file's own tables refuse.
  SQLite::Database db(utf8_path::text(path), SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX);
  sqlite3* handle = db.getHandle();
  for (auto [option, value] : {std::pair{SQLITE_DBCONFIG_DEFENSIVE, 1}, std::pair{SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                               std::pair{SQLITE_DBCONFIG_ENABLE_TRIGGER, 0}, std::pair{SQLITE_DBCONFIG_ENABLE_VIEW, 0}}) {
    int rc = sqlite3_db_config(handle, option, value, static_cast<int*>(nullptr));
    if (rc != SQLITE_OK) throw SQLite::Exception(handle, rc);
  }
  db.exec("PRAGMA query_only=1");
  return db;
}

void copy_over(SQLite::Database& source, Connection& target) {
  sqlite3* dest = target.raw().getHandle();
  sqlite3_backup* backup = sqlite3_backup_init(dest, "main", source.getHandle(), "main");
  if (!backup) throw SQLite::Exception(dest, sqlite3_errcode(dest));
  int rc = sqlite3_backup_step(backup, -1);
  int finish_rc = sqlite3_backup_finish(backup);
  if (rc == SQLITE_DONE) rc = finish_rc;
  if (rc != SQLITE_OK) throw SQLite::Exception(std::string("database copy failed: ") + sqlite3_errstr(rc), rc);
}

}  // namespace db
