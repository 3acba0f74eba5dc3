#pragma once
// Result rows held as SQLite returned them: typed cells in one block, their text in another, read
// through SQLite's C interface. For read models that step through thousands of rows and write
// them out again, where a JSON object per row costs more than the reading itself.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/sqlite.h"

namespace db {

/// One value as SQLite holds it; text and blob bytes are viewed, not owned.
struct Value {
  enum class Type : std::uint8_t { Null, Integer, Real, Text, Blob };
  Type type = Type::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string_view bytes;

  static Value of(std::int64_t v) { return {Type::Integer, v, 0, {}}; }
  static Value of_text(std::string_view t) { return {Type::Text, 0, 0, t}; }
  /// A JSON scalar as a value (a string is viewed in place); other JSON kinds read as null.
  static Value of_json(const Json& v);

  /// Text and blob bytes both become JSON strings, as reading a row into an object does.
  bool is_string() const { return type == Type::Text || type == Type::Blob; }
  /// The integer, or 0 for any other kind (how a row's integer column is read elsewhere).
  std::int64_t as_int() const { return type == Type::Integer ? integer : 0; }
  /// The text, or "" for any other kind.
  std::string_view as_text() const { return is_string() ? bytes : std::string_view(); }
  /// Equality of the JSON values the two become (an integer equals the same real number).
  bool same_json(const Value& other) const;
  Json to_json() const;
};

/// How ORDER BY compares text.
enum class Collation { Binary, Nocase };

/// SQLite's ORDER BY order of two values: NULL, then numbers, then text (by `collation`), then
/// blobs; negative, zero or positive.
int compare(const Value& a, const Value& b, Collation collation);

/// The rows of a statement, or rows put together by the caller.
class Rows {
 public:
  /// Every row of `sql` run on `c` with `params`.
  static Rows read(Connection& c, const std::string& sql, Params params = {});

  /// No rows yet, with these column names.
  explicit Rows(std::vector<std::string> names = {});

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::size_t width() const { return names_.size(); }
  const std::vector<std::string>& names() const { return names_; }

  /// The value in `column` (null for npos, a column that is not there).
  Value at(std::size_t row, std::size_t column) const;
  /// The column a look-up by name reads: the last one of that name, as an object keyed by column
  /// name keeps the last value. npos when there is none.
  std::size_t column(std::string_view name) const;
  /// The value under `name` (null when there is no such column).
  Value at(std::size_t row, std::string_view name) const;

  /// Appends one row of width() values (their bytes are copied).
  void add(std::initializer_list<Value> values);
  /// Appends row `row` of `other` followed by the first `more_columns` values of row `more_row`
  /// of `more`, which together make width() values.
  void add_joined(const Rows& other, std::size_t row, const Rows& more, std::size_t more_row, std::size_t more_columns);
  /// Appends row `row` of `other` followed by nulls up to width().
  void add_joined_nulls(const Rows& other, std::size_t row);

  /// Reorders the rows as a stable ORDER BY on `column` would: rows that compare equal keep their order.
  void sort_by(std::size_t column, Collation collation = Collation::Binary, bool descending = false);

  /// The distinct column names in the order of their first appearance, each with the column
  /// whose value it takes: the layout of a row written as an object.
  struct Key {
    std::string name;
    std::size_t column;
  };
  const std::vector<Key>& keys() const { return keys_; }

  /// Row `row` as an object keyed by column name, with room for `spare` more keys.
  Json object(std::size_t row, std::size_t spare = 0) const;

 private:
  struct Cell {
    std::uint64_t bits = 0;  // the integer, the double's bits, or the offset of the bytes
    std::uint32_t size = 0;  // byte count of text and blobs
    Value::Type type = Value::Type::Null;
  };
  void push(const Value& v);

  std::vector<std::string> names_;
  std::vector<Cell> cells_;
  std::vector<char> bytes_;
  std::size_t count_ = 0;
  std::vector<Key> keys_;
};

}  // namespace db
