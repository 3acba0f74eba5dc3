#pragma once
// A test's own world: a temporary data folder, server::DB pointing into it, a fixed clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/clock.h"
#include "common/sqlite.h"
#include "payroll/payroll.h"
#include "support/temp_dir.h"

namespace testsupport {

/// 2024-05-31 14:02:03.045678 local time (the tests' zone is UTC-3).
wallclock::TimePoint fixed_time();

/// A text dump of every table's rows and the schema version, to show a database is unchanged.
std::string dump(const std::filesystem::path& db_file);

/// Base fixture: an empty data folder with server::DB set; `ready()` runs the schema step.
class DatabaseTest : public ::testing::Test {
 protected:
  DatabaseTest();
  ~DatabaseTest() override;

  /// Runs server::init_schema on the fresh database.
  void ready();
  /// A book on the test database with the configured catalogue and server::MUTEX.
  Payroll book();
  /// A plain connection on the test database (no transaction of its own).
  db::Connection connect();
  /// Inserts an employee row directly; returns its id.
  std::int64_t insert_employee(const std::string& reg, const std::string& name, const std::string& contract = "CLT",
                               std::int64_t daily_cents = 0);
  std::string dump() const { return testsupport::dump(db_file); }

  TempDir dir;
  std::filesystem::path db_file;
  wallclock::Fixed clock{fixed_time()};
};

}  // namespace testsupport
