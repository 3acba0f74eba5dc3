#include "server/database_shape.h"

#include <sqlite3.h>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/sqlite.h"
#include "common/text.h"
#include "server/file_access.h"
#include "store/schema.h"

namespace server {

namespace {

using unicode::ascii_lower;

// ---- the constraints that only the table's SQL text shows ---------------------------------

struct Token {
  enum class Kind { Word, Quoted, Literal, Punct } kind;
  std::string text;  // words and quoted names in lower case, without their quotes
};

bool word_char(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c >= 0x80;
}

/// The tokens of an SQL text, comments and white space dropped. A name is one token whether it
/// is quoted or not, so that `"cents"` and `cents` read alike, as they do for the engine.
std::vector<Token> tokens_of(std::string_view sql) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < sql.size()) {
    const char ch = sql[i];
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v') {
      ++i;
    } else if (sql.substr(i, 2) == "--") {
      const auto end = sql.find('\n', i);
      i = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (sql.substr(i, 2) == "/*") {
      const auto end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? sql.size() : end + 2;
    } else if (ch == '\'' || ch == '"' || ch == '`' || ch == '[') {
      const char close = ch == '[' ? ']' : ch;
      std::string text;
      std::size_t j = i + 1;
      for (; j < sql.size(); ++j) {
        if (sql[j] != close) {
          text += sql[j];
        } else if (close != ']' && j + 1 < sql.size() && sql[j + 1] == close) {
          text += close;
          ++j;
        } else {
          break;
        }
      }
      if (ch == '\'')
        out.push_back({Token::Kind::Literal, "'" + text + "'"});
      else
        out.push_back({Token::Kind::Quoted, ascii_lower(text)});
      i = j + 1;
    } else if (word_char(ch)) {
      std::size_t j = i;
      while (j < sql.size() && word_char(sql[j])) ++j;
      out.push_back({Token::Kind::Word, ascii_lower(sql.substr(i, j - i))});
      i = j;
    } else {
      std::size_t n = 1;
      for (std::string_view two : {"<=", ">=", "<>", "!=", "==", "||", "<<", ">>"})
        if (sql.substr(i, 2) == two) n = 2;
      out.push_back({Token::Kind::Punct, std::string(sql.substr(i, n))});
      i += n;
    }
  }
  return out;
}

bool is_word(const std::vector<Token>& t, std::size_t k, std::string_view word) {
  return k < t.size() && t[k].kind == Token::Kind::Word && t[k].text == word;
}

bool is_punct(const std::vector<Token>& t, std::size_t k, std::string_view punct) {
  return k < t.size() && t[k].kind == Token::Kind::Punct && t[k].text == punct;
}

/// The CHECK expressions and the conflict clauses of a CREATE TABLE text, each in one normal
/// form: its tokens joined by single spaces. Where they stand (on a column or on the table) and
/// the constraint names do not change what they refuse, so neither is kept.
struct Constraints {
  std::multiset<std::string> checks, conflicts;
};

Constraints constraints_of(std::string_view sql) {
  const std::vector<Token> t = tokens_of(sql);
  Constraints out;
  for (std::size_t k = 0; k < t.size(); ++k) {
    if (is_word(t, k, "check") && is_punct(t, k + 1, "(")) {
      std::string expression;
      int depth = 0;
      std::size_t j = k + 1;
      for (; j < t.size(); ++j) {
        if (is_punct(t, j, "(")) ++depth;
        if (is_punct(t, j, ")") && --depth == 0) break;
        if (j > k + 1) expression += (expression.empty() ? "" : " ") + t[j].text;
      }
      out.checks.insert(expression);
      k = j;
    } else if (is_word(t, k, "on") && is_word(t, k + 1, "conflict") && k + 2 < t.size()) {
      out.conflicts.insert(t[k + 2].text);
      k += 2;
    }
  }
  return out;
}

/// A default that no insert can fail on: a literal, with its sign.
bool literal_default(std::string_view expression) {
  std::vector<Token> t = tokens_of(expression);
  if (!t.empty() && (is_punct(t, 0, "-") || is_punct(t, 0, "+"))) t.erase(t.begin());
  if (t.size() != 1) return false;
  if (t[0].kind == Token::Kind::Literal) return true;
  if (t[0].kind != Token::Kind::Word) return false;
  const std::string& w = t[0].text;
  return (w[0] >= '0' && w[0] <= '9') || w == "null" || w == "true" || w == "false";
}

// ---- a table's shape as the engine reports it ----------------------------------------------

struct Column {
  std::string name;
  std::string type;       // declared, in lower case
  std::string collation;  // in lower case
  std::optional<std::string> default_value;
  bool not_null = false;
  int pk = 0;  // position in the primary key, 0 outside it
  bool autoincrement = false;
  int hidden = 0;  // generated columns are not 0

  bool operator==(const Column&) const = default;
};

struct Table {
  std::string kind;  // the engine's kind of table, with its rowid and strict flags
  std::vector<Column> columns;
  std::multiset<std::string> indexes;
  std::multiset<std::string> foreign_keys;
  Constraints constraints;
};

struct Shape {
  std::string encoding;
  std::map<std::string, Table> tables;          // by lower-case name
  std::multiset<std::string> indexed_tables;  // the table of each index made by CREATE INDEX
};

std::string text_of(const SQLite::Column& column) { return column.isNull() ? std::string() : column.getString(); }

std::vector<Column> columns_of(SQLite::Database& db, const std::string& table) {
  std::vector<Column> out;
  SQLite::Statement stmt(db, "SELECT name,type,\"notnull\",dflt_value,pk,hidden FROM pragma_table_xinfo(?)");
  stmt.bind(1, table);
  while (stmt.executeStep()) {
    Column c;
    c.name = text_of(stmt.getColumn(0));
    c.type = ascii_lower(text_of(stmt.getColumn(1)));
    c.not_null = stmt.getColumn(2).getInt() != 0;
    if (!stmt.getColumn(3).isNull()) c.default_value = stmt.getColumn(3).getString();
    c.pk = stmt.getColumn(4).getInt();
    c.hidden = stmt.getColumn(5).getInt();
    const char* collation = nullptr;
    int autoincrement = 0;
    if (sqlite3_table_column_metadata(db.getHandle(), "main", table.c_str(), c.name.c_str(), nullptr, &collation,
                                      nullptr, nullptr, &autoincrement) == SQLITE_OK) {
      c.collation = ascii_lower(collation ? collation : "");
      c.autoincrement = autoincrement != 0;
    } else {
      c.collation = "?";
    }
    out.push_back(std::move(c));
  }
  return out;
}

std::multiset<std::string> indexes_of(SQLite::Database& db, const std::string& table) {
  std::multiset<std::string> out;
  SQLite::Statement list(db, "SELECT name,\"unique\",origin,partial FROM pragma_index_list(?)");
  list.bind(1, table);
  while (list.executeStep()) {
    const std::string name = text_of(list.getColumn(0));
    const std::string origin = text_of(list.getColumn(2));
    // Indexes of the table's own constraints are named by the engine, by their order.
    std::string index = origin + " " + (origin == "c" ? ascii_lower(name) : "") +
                        " unique=" + text_of(list.getColumn(1)) + " partial=" + text_of(list.getColumn(3)) + " (";
    SQLite::Statement keys(db, "SELECT cid,name,\"desc\",coll FROM pragma_index_xinfo(?) WHERE key ORDER BY seqno");
    keys.bind(1, name);
    while (keys.executeStep()) {
      const int cid = keys.getColumn(0).getInt();
      index += cid == -2 ? "<expression>" : cid == -1 ? "<rowid>" : text_of(keys.getColumn(1));
      index += keys.getColumn(2).getInt() ? " desc " : " asc ";
      index += ascii_lower(text_of(keys.getColumn(3))) + ",";
    }
    out.insert(index + ")");
  }
  return out;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
  return out;
}

/// The key columns a reference without columns points at: the parent's primary key.
std::string primary_key_of(SQLite::Database& db, const std::string& table) {
  std::map<int, std::string> key;
  for (const Column& c : columns_of(db, table))
    if (c.pk > 0) key[c.pk] = c.name;
  std::vector<std::string> names;
  for (const auto& [position, name] : key) names.push_back(name);
  return joined(names);
}

std::string action(std::string text) {
  // Both refuse to leave a reference dangling; they differ only in when a deferred check runs.
  return text == "RESTRICT" ? "NO ACTION" : text;
}

std::multiset<std::string> foreign_keys_of(SQLite::Database& db, const std::string& table) {
  struct Reference {
    std::string parent;
    std::vector<std::string> from, to;
    bool to_key = false;  // names no parent columns: the parent's primary key
    std::string actions;
  };
  std::map<int, Reference> references;
  SQLite::Statement stmt(db,
                         "SELECT id,\"table\",\"from\",\"to\",on_update,on_delete FROM pragma_foreign_key_list(?) "
                         "ORDER BY id,seq");
  stmt.bind(1, table);
  while (stmt.executeStep()) {
    Reference& r = references[stmt.getColumn(0).getInt()];
    r.parent = ascii_lower(text_of(stmt.getColumn(1)));
    r.from.push_back(text_of(stmt.getColumn(2)));
    if (stmt.getColumn(3).isNull())
      r.to_key = true;
    else
      r.to.push_back(text_of(stmt.getColumn(3)));
    r.actions = " update " + action(text_of(stmt.getColumn(4))) + " delete " + action(text_of(stmt.getColumn(5)));
  }
  std::multiset<std::string> out;
  for (const auto& [id, r] : references)
    out.insert("(" + joined(r.from) + ") " + r.parent + "(" + (r.to_key ? primary_key_of(db, r.parent) : joined(r.to)) +
               ")" + r.actions);
  return out;
}

/// The shape of `db`; of a table that `own` lacks, only its kind (none is asked of a table the
/// program never reads). Every table in full without `own`.
Shape shape_of(SQLite::Database& db, const Shape* own = nullptr) {
  Shape shape;
  {
    SQLite::Statement encoding(db, "PRAGMA encoding");
    if (encoding.executeStep()) shape.encoding = text_of(encoding.getColumn(0));
  }
  std::vector<std::pair<std::string, std::string>> names;  // (name, kind)
  {
    SQLite::Statement tables(db, "SELECT name,type,wr,strict FROM pragma_table_list WHERE schema='main'");
    while (tables.executeStep()) {
      const std::string name = text_of(tables.getColumn(0));
      if (ascii_lower(name).starts_with("sqlite_")) continue;  // the engine's own
      names.emplace_back(name, text_of(tables.getColumn(1)) + " wr=" + text_of(tables.getColumn(2)) +
                                   " strict=" + text_of(tables.getColumn(3)));
    }
  }
  for (const auto& [name, kind] : names) {
    Table t;
    t.kind = kind;
    if (own && !own->tables.contains(ascii_lower(name))) {
      shape.tables.emplace(ascii_lower(name), std::move(t));
      continue;
    }
    t.columns = columns_of(db, name);
    t.indexes = indexes_of(db, name);
    t.foreign_keys = foreign_keys_of(db, name);
    SQLite::Statement sql(db, "SELECT sql FROM sqlite_schema WHERE type='table' AND name=?");
    sql.bind(1, name);
    if (sql.executeStep()) t.constraints = constraints_of(text_of(sql.getColumn(0)));
    shape.tables.emplace(ascii_lower(name), std::move(t));
  }
  SQLite::Statement indexed(db, "SELECT tbl_name FROM sqlite_schema WHERE type='index' AND sql IS NOT NULL");
  while (indexed.executeStep()) shape.indexed_tables.insert(ascii_lower(text_of(indexed.getColumn(0))));
  return shape;
}

/// What the schema step makes of a new database, read once per process.
const Shape& own_shape() {
  static const Shape shape = [] {
    try {
      TempFolder folder;
      const auto file = folder.path() / "kavu.sqlite3";
      std::recursive_mutex lock;  // nobody else knows this file
      init_schema(file, lock);
      SQLite::Database db = db::open_untrusted(file);
      return shape_of(db);
    } catch (const SQLite::Exception& e) {
      // Not an error of the file being judged, which callers answer as such.
      throw std::runtime_error(std::string("the shape of a new database could not be read: ") + e.what());
    }
  }();
  return shape;
}

/// A column the program does not know, which none of its writes can trip on.
bool harmless_extra(const Column& c) {
  if (c.hidden != 0 || c.pk != 0) return false;
  if (c.default_value)
    return literal_default(*c.default_value) && !(c.not_null && ascii_lower(*c.default_value) == "null");
  return !c.not_null;
}

/// Whether the multiset `part` takes nothing that `whole` lacks.
bool within(const std::multiset<std::string>& whole, const std::multiset<std::string>& part) {
  return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
}

// An older edition's table, kept as it was by the migration's additive steps, may lack a
// foreign key or a CHECK of a new database, and may hold its columns in another order (those
// the migration added follow the ones it had); nothing else may differ. A missing CHECK is
// made good by checking the rows (rows_meet_own_checks); one the program does not have would
// refuse its writes.
bool same_table(const Table& own, const Table& file) {
  if (file.kind != own.kind || file.indexes != own.indexes || !within(own.foreign_keys, file.foreign_keys) ||
      !within(own.constraints.checks, file.constraints.checks) ||
      !within(own.constraints.conflicts, file.constraints.conflicts))
    return false;
  const auto named = [](const std::vector<Column>& columns, const std::string& name) {
    return std::find_if(columns.begin(), columns.end(), [&](const Column& c) { return c.name == name; });
  };
  for (const Column& c : file.columns) {
    auto theirs = named(own.columns, c.name);
    if (theirs == own.columns.end() ? !harmless_extra(c) : !(c == *theirs)) return false;
  }
  for (const Column& c : own.columns)
    if (named(file.columns, c.name) == file.columns.end()) return false;
  return true;
}

}  // namespace

bool shaped_as_own(SQLite::Database& db) {
  const Shape& own = own_shape();
  const Shape file = shape_of(db, &own);
  if (file.encoding != own.encoding) return false;
  for (const auto& [name, table] : own.tables) {
    auto found = file.tables.find(name);
    if (found == file.tables.end() || !same_table(table, found->second)) return false;
  }
  for (const auto& [name, table] : file.tables) {
    if (!own.tables.contains(name) && !table.kind.starts_with("table ")) return false;
  }
  for (const std::string& table : file.indexed_tables)
    if (!own.tables.contains(table)) return false;
  return true;
}

bool rows_meet_own_checks(SQLite::Database& db) {
  for (const auto& [name, table] : own_shape().tables) {
    for (const std::string& check : table.constraints.checks) {
      // Both from this program's own schema: the normal form of a CHECK is its SQL text again.
      // A CHECK passes unless its expression is false, so a NULL passes here too.
      SQLite::Statement stmt(db, "SELECT 1 FROM " + name + " WHERE NOT (" + check + ") LIMIT 1");
      if (stmt.executeStep()) return false;
    }
  }
  return true;
}

bool ids_within(SQLite::Database& db, std::int64_t highest) {
  const auto has = [&](const char* sql, const std::string& name) {
    SQLite::Statement stmt(db, sql);
    stmt.bind(1, name);
    return stmt.executeStep();
  };
  const auto none_beyond = [&](const std::string& sql, std::int64_t lowest) {
    SQLite::Statement stmt(db, sql);
    stmt.bind(1, lowest);
    stmt.bind(2, highest);
    return !stmt.executeStep();
  };
  for (const auto& [name, table] : own_shape().tables) {
    const bool numbered = std::any_of(table.columns.begin(), table.columns.end(),
                                      [](const Column& c) { return c.name == "id" && c.pk == 1; });
    if (!numbered || !has("SELECT 1 FROM pragma_table_info(?) WHERE name='id'", name)) continue;
    // The name is one of the program's own; a text id sorts above every number and is refused.
    if (!none_beyond("SELECT 1 FROM " + name + " WHERE id<? OR id>? LIMIT 1", 1)) return false;
  }
  return !has("SELECT 1 FROM sqlite_schema WHERE type='table' AND name=?", "sqlite_sequence") ||
         none_beyond("SELECT 1 FROM sqlite_sequence WHERE seq<? OR seq>? LIMIT 1", 0);
}

}  // namespace server
