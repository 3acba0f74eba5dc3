#pragma once
// SQLite connections and scopes. One connection per operation; parameters always bound.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "common/json.h"

struct sqlite3_stmt;

namespace db {

/// How a connection opens transactions by itself.
enum class AutoBegin {
  Never,       // the caller begins (or the connection only reads)
  BeforeWrite  // the first INSERT/UPDATE/DELETE/REPLACE opens a deferred transaction
};

/// A bound parameter: NULL, integer, real or text.
class Param {
 public:
  Param(std::nullptr_t) {}
  Param(int v) : kind_(Kind::Int), int_(v) {}
  Param(long v) : kind_(Kind::Int), int_(v) {}
  Param(long long v) : kind_(Kind::Int), int_(v) {}
  Param(unsigned v) : kind_(Kind::Int), int_(v) {}
  Param(unsigned long v) : kind_(Kind::Int), int_(static_cast<std::int64_t>(v)) {}
  Param(unsigned long long v) : kind_(Kind::Int), int_(static_cast<std::int64_t>(v)) {}
  Param(bool v) : kind_(Kind::Int), int_(v ? 1 : 0) {}
  Param(double v) : kind_(Kind::Real), real_(v) {}
  Param(const char* v) : kind_(Kind::Text), text_(v) {}
  Param(std::string_view v) : kind_(Kind::Text), text_(v) {}
  Param(const std::string& v) : kind_(Kind::Text), text_(v) {}
  template <class T>
  Param(const std::optional<T>& v) : Param(v ? Param(*v) : Param(nullptr)) {}
  void bind(SQLite::Statement& stmt, int index) const;
  void bind(sqlite3_stmt* stmt, int index) const;

 private:
  enum class Kind { Null, Int, Real, Text } kind_ = Kind::Null;
  std::int64_t int_ = 0;
  double real_ = 0;
  std::string_view text_;
};

using Params = std::initializer_list<Param>;

class Connection {
 public:
  /// Opens `path` (creating the file, mode 0600, when missing), turns foreign keys on, then sets
  /// the busy timeout. The first connection of the process configures SQLite: memory statistics
  /// off. Connections carry no mutex of their own: one never crosses threads.
  Connection(const std::filesystem::path& path, std::chrono::milliseconds busy, AutoBegin auto_begin = AutoBegin::Never);

  /// Runs a script of one or more statements without parameters.
  void exec(const std::string& sql);

  /// Prepares `sql` and binds `params`; step it with executeStep().
  SQLite::Statement query(const std::string& sql, Params params = {});

  /// Runs one statement that returns no rows; the number of rows it changed.
  int run(const std::string& sql, Params params = {});

  /// The first row as an object keyed by column name (column order kept), if any.
  std::optional<Json> row(const std::string& sql, Params params = {});

  /// Every row as objects keyed by column name, each with room for `spare` more keys.
  std::vector<Json> rows(const std::string& sql, Params params = {}, std::size_t spare = 0);

  /// The first column of the first row, if there is a row (NULL reads as nullopt).
  std::optional<std::int64_t> int_value(const std::string& sql, Params params = {});
  std::optional<std::string> text_value(const std::string& sql, Params params = {});

  std::int64_t last_insert_id() const;
  std::chrono::milliseconds busy_timeout() const { return busy_; }
  bool in_transaction() const;

  void begin_immediate();
  void commit();
  void rollback() noexcept;

  SQLite::Database& raw() { return db_; }

 private:
  void maybe_begin(const std::string& sql);
  SQLite::Database db_;
  AutoBegin auto_begin_;
  std::chrono::milliseconds busy_;
};

/// The current row of a stepped statement as an object keyed by column name (a repeated
/// name keeps its first place and the last value), with room for `spare` more keys.
Json row_object(const SQLite::Statement& stmt, std::size_t spare = 0);

/// Runs `fn(c)`; commits any open transaction when it returns, rolls back and rethrows when it throws.
template <class Fn>
decltype(auto) unit_of_work(Connection& c, Fn&& fn) {
  try {
    if constexpr (std::is_void_v<decltype(fn(c))>) {
      fn(c);
      if (c.in_transaction()) c.commit();
    } else {
      decltype(auto) result = fn(c);
      if (c.in_transaction()) c.commit();
      return result;
    }
  } catch (...) {
    c.rollback();
    throw;
  }
}

/// Copies the whole main database of `source` into `target` with the online backup interface.
/// While the source is locked by another connection the copy waits at most the source's busy
/// timeout in all, then fails. The copy is written under a temporary name (mode 0600) and
/// renamed into place when complete, so a failed copy never leaves a file under `target`.
void backup_copy(Connection& source, const std::filesystem::path& target);

/// Whether an exception from SQLite is a constraint or type-mismatch error (a client mistake).
bool is_constraint_error(const SQLite::Exception& e);

/// A connection that only reads (query_only) a database file that came from outside, kept
/// where nothing else opens it: defensive mode on, functions named by its schema distrusted,
/// its triggers and views switched off, so that reading it runs nothing that the file carries.
SQLite::Database open_untrusted(const std::filesystem::path& path);

/// Copies the whole main database of `source` over the main database of `target` in one step
/// of the online backup interface: readers of the target see it before or after, never half.
/// The wait for the target's readers is bounded by its busy timeout; a copy that fails leaves
/// the target's content as it was.
void copy_over(SQLite::Database& source, Connection& target);

}  // namespace db
