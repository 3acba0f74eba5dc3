/*
 * Gives each test a database path in its own temporary folder, and a text dump for comparing
 * contents. The DatabaseTest constructor makes the folder and aims the global server::DB at the
 * path; ready then runs the schema step. insert_employee needs the employees table to exist
 * already. The destructor clears server::DB, so the path does not outlast the fixture.
 */
#include "support/database.h"

#include <sstream>

#include "common/json_text.h"
#include "server/state.h"
#include "store/data_access.h"
#include "store/schema.h"

namespace testsupport {

wallclock::TimePoint fixed_time() {
  return wallclock::from_local(2024, 5, 31, 14, 2, 3) + std::chrono::microseconds(45678);
}

std::string dump(const std::filesystem::path& db_file) {
  db::Connection c(db_file, std::chrono::seconds(5));
  std::ostringstream out;
  out << "user_version=" << c.int_value("PRAGMA user_version").value_or(0) << "\n";
  // Sorting by name makes the text independent of the order in which tables and indexes were
  // created.
  auto tables = c.rows("SELECT name, sql FROM sqlite_master WHERE type IN ('table','index') ORDER BY name");
  for (const Json& t : tables) {
    out << json_text::dumps(t) << "\n";
    const std::string name = t["name"].get<std::string>();
    // SQLite's internal objects, such as automatic indexes, appear with their definition line but
    // without rows.
    if (name.rfind("sqlite_", 0) == 0) continue;
    auto kind = c.text_value("SELECT type FROM sqlite_master WHERE name=?", {name});
    if (kind != "table") continue;
    for (const Json& row : c.rows("SELECT * FROM \"" + name + "\" ORDER BY rowid")) out << "  " << json_text::dumps(row) << "\n";
  }
  return out.str();
}

DatabaseTest::DatabaseTest() {
  std::filesystem::create_directories(dir.path() / "data");
  db_file = dir.path() / "data" / "kavu.sqlite3";
  server::DB = db_file;
}

DatabaseTest::~DatabaseTest() { server::DB.clear(); }

void DatabaseTest::ready() { server::init_schema(); }

Payroll DatabaseTest::book() { return server::payroll(); }

db::Connection DatabaseTest::connect() { return db::Connection(db_file, std::chrono::seconds(5)); }

std::int64_t DatabaseTest::insert_employee(const std::string& reg, const std::string& name,
                                           const std::string& contract, std::int64_t daily_cents) {
  auto c = connect();
  c.run(
      "INSERT INTO employees(reg,full_name,short_name,active,created_at,updated_at,contract,daily_cents) "
      "VALUES(?,?,?,1,?,?,?,?)",
      {reg, name, name, "2024-01-01T00:00:00-03:00", "2024-01-01T00:00:00-03:00", contract, daily_cents});
  return c.last_insert_id();
}

}  // namespace testsupport
