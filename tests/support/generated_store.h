#pragma once
// A store generated as the benchmarks generate theirs (bench/generated_db.h): two years of every
// kind of record, the older year closed. Generated once per test process and copied into each
// test's own database file, so that a test may change its copy.
#include <filesystem>
#include <string>

#include "generated_db.h"
#include "support/database.h"

namespace testsupport {

class GeneratedStoreTest : public DatabaseTest {
 protected:
  /// The store's shape: a few dozen people, so that every rule of the generator fires.
  static benchdata::Options options() {
    benchdata::Options o;
    o.employees = 40;
    o.latest = "2024-06";  // the fixed clock's month is the one before it
    o.months = 24;
    o.closed = 12;
    return o;
  }
  /// The months of the store, oldest first.
  static std::string month(int k) { return payroll::next_month(payroll::next_month(options().latest, 1 - options().months), k); }

  GeneratedStoreTest() {
    const std::filesystem::path& made = benchdata::database(options().employees, options());
    server::DB = db_file;  // generating aims the program at the generated file
    std::filesystem::copy_file(made, db_file);
  }
};

}  // namespace testsupport
