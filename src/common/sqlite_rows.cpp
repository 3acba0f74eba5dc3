/*
 * Steps a SQLite statement to its end and packs the results into one row-major array of cells,
 * with text and blob bytes appended to a second array that cells address by offset. Rows come from
 * Rows::read or are put together by add and the add_joined pair; both ways keep cells_ at count_
 * times the width, which at() relies on to find a cell. The values handed out view that storage,
 * so they must not outlive it. Sorting moves cells alone, and JSON is built only at the end, by
 * to_json and object.
 */
#include "common/sqlite_rows.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <numeric>

namespace db {

void Param::bind(sqlite3_stmt* stmt, int index) const {
  int rc = SQLITE_OK;
  switch (kind_) {
    case Kind::Null:
      rc = sqlite3_bind_null(stmt, index);
      break;
    case Kind::Int:
      rc = sqlite3_bind_int64(stmt, index, int_);
      break;
    case Kind::Real:
      rc = sqlite3_bind_double(stmt, index, real_);
      break;
    case Kind::Text:
      // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns. Param only views its
      // text, which may be gone by the time the statement is stepped.
      rc = sqlite3_bind_text64(stmt, index, text_.data(), text_.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
  }
  if (rc != SQLITE_OK) throw SQLite::Exception(sqlite3_db_handle(stmt), rc);
}

// Booleans, arrays and objects fall to the default branch and read as null. A string result views
// the storage of `v`, so `v` must outlive it.
Value Value::of_json(const Json& v) {
  switch (v.type()) {
    case Json::value_t::number_integer:
      return of(v.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      auto i = json_util::as_int64(v);
      // An unsigned number for which as_int64 gives no integer is kept as a real, at a double's
      // precision, rather than dropped.
      return i ? of(*i) : Value{Type::Real, 0, v.get<double>(), {}};
    }
    case Json::value_t::number_float:
      return {Type::Real, 0, v.get<double>(), {}};
    case Json::value_t::string:
      return of_text(v.get_ref<const std::string&>());
    default:
      return {};
  }
}

// Text and a blob with the same bytes are equal here, though compare() ranks them apart. A number
// never equals a string, so 1 and "1" differ.
bool Value::same_json(const Value& other) const {
  const bool number = type == Type::Integer || type == Type::Real;
  const bool other_number = other.type == Type::Integer || other.type == Type::Real;
  if (number && other_number) {
    if (type == Type::Integer && other.type == Type::Integer) return integer == other.integer;
    // A mixed pair is compared as doubles, so integer 9007199254740993 equals real
    // 9007199254740992.0, because the integer rounds on conversion.
    double a = type == Type::Integer ? static_cast<double>(integer) : real;
    double b = other.type == Type::Integer ? static_cast<double>(other.integer) : other.real;
    return a == b;
  }
  if (is_string() && other.is_string()) return bytes == other.bytes;
  return type == Type::Null && other.type == Type::Null;
}

Json Value::to_json() const {
  switch (type) {
    case Type::Integer:
      return integer;
    case Type::Real:
      return real;
    case Type::Text:
    case Type::Blob:
      return std::string(bytes);
    case Type::Null:
      break;
  }
  return nullptr;
}

namespace {

// Integer and real share a rank, so compare() orders them by amount and not by storage type.
int type_rank(Value::Type t) {
  switch (t) {
    case Value::Type::Null:
      return 0;
    case Value::Type::Integer:
    case Value::Type::Real:
      return 1;
    case Value::Type::Text:
      return 2;
    case Value::Type::Blob:
      return 3;
  }
  return 0;
}

int sign(long double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// Bytes from 0x80 up pass through unchanged, so accented letters keep their case difference under
// NOCASE.
unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// SQLite's NOCASE: ASCII letters folded, compared up to the shorter length (stopping at a NUL
// byte of the first text), then the shorter first.
int nocase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // When both texts have a NUL at the same place the difference is 0 and they compare equal,
    // whatever follows and whatever their lengths.
    if (x == 0 || fold(x) != fold(y)) return fold(x) - fold(y);
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int binary(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  // An empty view may have a null data pointer, which memcmp must not be given even for zero
  // bytes.
  int r = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (r != 0) return r;
  // With a shared prefix the shorter comes first: "ab" sorts before "abc".
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Lets unique_ptr finalize the statement on each way out of Rows::read, including a throw while
// binding or stepping.
struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

}  // namespace

int compare(const Value& a, const Value& b, Collation collation) {
  int ra = type_rank(a.type), rb = type_rank(b.type);
  // Different ranks settle the order without looking at the values: the number 99 sorts before the
  // text "1".
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (ra) {
    case 0:
      return 0;
    case 1:
      if (a.type == Value::Type::Integer && b.type == Value::Type::Integer)
        return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
      // A long double holds every 64-bit integer exactly.
      return sign((a.type == Value::Type::Integer ? static_cast<long double>(a.integer) : a.real) -
                  (b.type == Value::Type::Integer ? static_cast<long double>(b.integer) : b.real));
    case 2:
      return collation == Collation::Nocase ? nocase(a.bytes, b.bytes) : binary(a.bytes, b.bytes);
    // Blobs ignore the collation and compare byte by byte.
    default:
      return binary(a.bytes, b.bytes);
  }
}

// Builds keys_ once, so that look-ups by name and object() agree on repeated names. For the names
// id, name, id the result is id -> 2, name -> 1: the first place, but the last column.
Rows::Rows(std::vector<std::string> names) : names_(std::move(names)) {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    auto found = std::find_if(keys_.begin(), keys_.end(), [&](const Key& k) { return k.name == names_[i]; });
    if (found == keys_.end())
      keys_.push_back({names_[i], i});
    else
      found->column = i;
  }
}

Rows Rows::read(Connection& c, const std::string& sql, Params params) {
  sqlite3* handle = c.raw().getHandle();
  sqlite3_stmt* raw = nullptr;
  // The null tail argument means that only the first statement in `sql` is compiled and run.
  int rc = sqlite3_prepare_v2(handle, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  // Takes ownership before the result is checked; after a failed prepare `raw` is null and the
  // deleter is not called.
  std::unique_ptr<sqlite3_stmt, StatementDeleter> stmt(raw);
  if (rc != SQLITE_OK) throw SQLite::Exception(handle, rc);
  int index = 1;
  // SQLite numbers parameters from 1, not 0.
  for (const Param& p : params) p.bind(raw, index++);

  const int n = sqlite3_column_count(raw);
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(n));
  // Names are copied because SQLite's pointers last no longer than the statement.
  for (int i = 0; i < n; ++i) names.emplace_back(sqlite3_column_name(raw, i));
  Rows rows(std::move(names));
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    for (int i = 0; i < n; ++i) {
      Cell cell;
      switch (sqlite3_column_type(raw, i)) {
        case SQLITE_INTEGER:
          cell.type = Value::Type::Integer;
          cell.bits = static_cast<std::uint64_t>(sqlite3_column_int64(raw, i));
          break;
        case SQLITE_FLOAT:
          cell.type = Value::Type::Real;
          cell.bits = std::bit_cast<std::uint64_t>(sqlite3_column_double(raw, i));
          break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
          const bool text = sqlite3_column_type(raw, i) == SQLITE_TEXT;
          cell.type = text ? Value::Type::Text : Value::Type::Blob;
          // Text in UTF-8 whatever the file's encoding (the size asked after the conversion);
          // a blob's bytes as they are.
          const char* data = text ? reinterpret_cast<const char*>(sqlite3_column_text(raw, i))
                                  : static_cast<const char*>(sqlite3_column_blob(raw, i));
          const auto size = static_cast<std::size_t>(sqlite3_column_bytes(raw, i));
          // An offset rather than a pointer, since bytes_ may move as later rows make it grow.
          cell.bits = rows.bytes_.size();
          cell.size = static_cast<std::uint32_t>(size);
          // SQLite returns a null pointer for a zero-length blob, so nothing is inserted then.
          if (size) rows.bytes_.insert(rows.bytes_.end(), data, data + size);
          break;
        }
        // NULL needs no work: a fresh Cell already has type Null.
        default:
          break;
      }
      rows.cells_.push_back(cell);
    }
    ++rows.count_;
  }
  // The loop stops on anything but a row. Only SQLITE_DONE means that the result is complete; a
  // busy or failed step throws, and the rows read so far are discarded.
  if (rc != SQLITE_DONE) throw SQLite::Exception(handle, rc);
  return rows;
}

// `row` must be below size() and `column` below width() or npos; nothing else is checked. Text and
// blob results stay valid until an append makes bytes_ grow or the Rows object goes away.
Value Rows::at(std::size_t row, std::size_t column) const {
  if (column == std::string::npos) return {};
  // With a width of 3, row 2, column 1 is cell 2 * 3 + 1 = 7.
  const Cell& cell = cells_[row * names_.size() + column];
  switch (cell.type) {
    case Value::Type::Integer:
      return Value::of(static_cast<std::int64_t>(cell.bits));
    case Value::Type::Real:
      return {Value::Type::Real, 0, std::bit_cast<double>(cell.bits), {}};
    case Value::Type::Text:
    case Value::Type::Blob:
      return {cell.type, 0, 0, std::string_view(bytes_.data() + cell.bits, cell.size)};
    case Value::Type::Null:
      break;
  }
  return {};
}

std::size_t Rows::column(std::string_view name) const {
  for (const Key& k : keys_)
    if (k.name == name) return k.column;
  return std::string::npos;
}

Value Rows::at(std::size_t row, std::string_view name) const { return at(row, column(name)); }

// Appends one cell and leaves count_ alone: callers push a full row, then count it. The bytes of
// `v` must not lie in this object's own bytes_, because a vector cannot insert a range of itself.
void Rows::push(const Value& v) {
  Cell cell;
  cell.type = v.type;
  switch (v.type) {
    case Value::Type::Integer:
      cell.bits = static_cast<std::uint64_t>(v.integer);
      break;
    case Value::Type::Real:
      cell.bits = std::bit_cast<std::uint64_t>(v.real);
      break;
    case Value::Type::Text:
    case Value::Type::Blob:
      cell.bits = bytes_.size();
      cell.size = static_cast<std::uint32_t>(v.bytes.size());
      bytes_.insert(bytes_.end(), v.bytes.begin(), v.bytes.end());
      break;
    case Value::Type::Null:
      break;
  }
  cells_.push_back(cell);
}

void Rows::add(std::initializer_list<Value> values) {
  // Checked before the first push, so a refused row leaves no stray cells to shift the rows after
  // it.
  if (values.size() != names_.size()) throw std::invalid_argument("row of the wrong width");
  for (const Value& v : values) push(v);
  ++count_;
}

void Rows::add_joined(const Rows& other, std::size_t row, const Rows& more, std::size_t more_row,
                      std::size_t more_columns) {
  // For a width of 5, an `other` of 3 columns needs more_columns to be 2. The second test keeps
  // at() from running past the end of the row in `more`.
  if (other.width() + more_columns != names_.size() || more_columns > more.width())
    throw std::invalid_argument("row of the wrong width");
  for (std::size_t i = 0; i < other.width(); ++i) push(other.at(row, i));
  for (std::size_t i = 0; i < more_columns; ++i) push(more.at(more_row, i));
  ++count_;
}

void Rows::add_joined_nulls(const Rows& other, std::size_t row) {
  if (other.width() > names_.size()) throw std::invalid_argument("row of the wrong width");
  for (std::size_t i = 0; i < other.width(); ++i) push(other.at(row, i));
  // Default cells are null, so growing the array fills the row: width 5 after 3 copied values adds
  // 2 nulls, as for an unmatched row of a left join.
  cells_.resize(cells_.size() + names_.size() - other.width());
  ++count_;
}

// Sorts row numbers first, so at() still reads the cells in their old places during the
// comparisons. A column of npos makes all rows equal and keeps their order.
void Rows::sort_by(std::size_t column, Collation collation, bool descending) {
  std::vector<std::size_t> order(count_);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    int r = compare(at(a, column), at(b, column), collation);
    // Descending flips the test instead of reversing the result, which would also reverse rows
    // that compare equal.
    return descending ? r > 0 : r < 0;
  });
  const std::size_t w = names_.size();
  std::vector<Cell> sorted;
  sorted.reserve(cells_.size());
  // Copies whole rows of cells in the new order. bytes_ stays as it is, because each cell carries
  // its own offset.
  for (std::size_t r : order)
    sorted.insert(sorted.end(), cells_.begin() + static_cast<std::ptrdiff_t>(r * w),
                  cells_.begin() + static_cast<std::ptrdiff_t>((r + 1) * w));
  cells_ = std::move(sorted);
}

Json Rows::object(std::size_t row, std::size_t spare) const {
  Json out = Json::object();
  auto& fields = out.get_ref<Json::object_t&>();
  fields.reserve(keys_.size() + spare);
  // Names in keys_ are distinct, so fields are appended straight to the underlying container
  // without a search for duplicates.
  for (const Key& k : keys_) fields.emplace_back(k.name, at(row, k.column).to_json());
  return out;
}

}  // namespace db
