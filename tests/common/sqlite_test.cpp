/*
 * Exercises the connection wrapper, the backup and the copy over a live database on real files,
 * with locks held by other connections. Each test works in a temporary folder of its own, so none
 * depends on what another left. The tests about waiting compare a steady clock with the busy
 * timeout given to a connection. For that the competing lock must be in place before the measured
 * call, which the constructor of Blocker and the reader's first SELECT see to.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>
#include <thread>

#include "common/files.h"
#include "common/json_text.h"
#include "common/sqlite.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::is_private;
using testsupport::names_in;

/// Another connection (on a thread of its own) holding the database's exclusive lock, which
/// keeps every reader out, until `hold` has passed.
class Blocker {
 public:
  // Returns only once the lock is held: the thread fulfils the promise after BEGIN EXCLUSIVE, and
  // the constructor waits for that. Without the wait, a copy started next could run before the
  // lock exists.
  Blocker(const fs::path& file, std::chrono::milliseconds hold) {
    auto ready = locked_.get_future();
    thread_ = std::thread([this, file, hold] {
      db::Connection c(file, std::chrono::seconds(1));
      c.exec("BEGIN EXCLUSIVE");
      locked_.set_value();
      std::this_thread::sleep_for(hold);
      c.commit();
    });
    ready.wait();
  }
  // Leaving the block waits out the rest of `hold`, so the lock is released and its connection
  // closed before the test goes on.
  ~Blocker() { thread_.join(); }

 private:
  // The thread sets this promise through `this`; the join in the destructor ends the thread before
  // either member is destroyed.
  std::promise<void> locked_;
  std::thread thread_;
};

TEST(SqliteBackup, ALockedSourceIsWaitedForAtMostItsBusyTimeout) {
  testsupport::TempDir dir;
  const fs::path file = dir.path() / "a.sqlite3";
  const auto busy = std::chrono::milliseconds(400);
  db::Connection source(file, busy);
  source.exec("CREATE TABLE t(x); INSERT INTO t VALUES(1);");

  {
    // 100 ms of lock fits within the 400 ms busy timeout, so this copy waits and then succeeds.
    Blocker briefly(file, std::chrono::milliseconds(100));
    db::backup_copy(source, dir.path() / "copy.sqlite3");
  }
  EXPECT_EQ(db::Connection(dir.path() / "copy.sqlite3", busy).int_value("SELECT x FROM t"), 1);
  fs::remove(dir.path() / "copy.sqlite3");

  {
    // The lock outlasts the busy timeout by far. The 2500 ms limit below lies under the three
    // seconds of the lock, so a copy that simply waited for its release would fail the test.
    Blocker for_long(file, std::chrono::seconds(3));
    const auto start = Clock::now();
    EXPECT_THROW(db::backup_copy(source, dir.path() / "copy.sqlite3"), SQLite::Exception);
    const auto waited = Clock::now() - start;
    // The wait must reach at least 350 ms; the 50 ms are slack for timers.
    EXPECT_GE(waited, busy - std::chrono::milliseconds(50));
    EXPECT_LT(waited, std::chrono::milliseconds(2500)) << "the copy must give up near the busy wait";
    EXPECT_FALSE(source.in_transaction());
  }
  // Nothing of the failed copy is left, and the source is free for writers again.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.sqlite3"});
  db::Connection writer(file, busy);
  writer.run("INSERT INTO t VALUES(2)");
  EXPECT_EQ(source.int_value("SELECT COUNT(*) FROM t"), 2);
}

TEST(SqliteConnection, MemoryStatisticsAreOffAndANewDatabaseFileIsPrivate) {
  testsupport::TempDir dir;
  db::Connection c(dir.path() / "a.sqlite3", std::chrono::seconds(1));
  // The open connection and the 100000-byte blob both use SQLite's memory, so a reading of zero
  // means that usage is not being counted.
  c.exec("CREATE TABLE t(x); INSERT INTO t VALUES(zeroblob(100000));");
  // Starting at -1 shows that the zero below was written by the call.
  sqlite3_int64 used = -1, highest = -1;
  ASSERT_EQ(sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &used, &highest, 0), SQLITE_OK);
  EXPECT_EQ(used, 0) << "the statistics' global mutex serialises every thread";

  EXPECT_TRUE(is_private(dir.path() / "a.sqlite3"));
  db::backup_copy(c, dir.path() / "copy.sqlite3");
  EXPECT_TRUE(is_private(dir.path() / "copy.sqlite3"));

  // A file that exists keeps its access.
  testsupport::write_file(dir.path() / "b.sqlite3", "");
  db::Connection again(dir.path() / "b.sqlite3", std::chrono::seconds(1));
  EXPECT_FALSE(is_private(dir.path() / "b.sqlite3"));
}

TEST(SqliteBackup, CopiesEverythingAndLeavesNoPartialFileOnFailure) {
  testsupport::TempDir dir;
  db::Connection source(dir.path() / "a.sqlite3", std::chrono::seconds(1));
  source.exec("CREATE TABLE t(x); INSERT INTO t VALUES(1),(2);");
  db::backup_copy(source, dir.path() / "copy.sqlite3");
  db::Connection copy(dir.path() / "copy.sqlite3", std::chrono::seconds(1));
  EXPECT_EQ(copy.int_value("SELECT SUM(x) FROM t"), 3);

  // The target's folder does not exist: the copy must fail and must not create it.
  EXPECT_ANY_THROW(db::backup_copy(source, dir.path() / "missing" / "copy.sqlite3"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
  // The two regular files are the source and the copy that succeeded; a partial file under
  // whatever name would raise the count.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 2);
}

TEST(SqliteConnection, AutoBeginOpensADeferredTransactionOnlyForWrites) {
  testsupport::TempDir dir;
  db::Connection c(dir.path() / "a.sqlite3", std::chrono::seconds(1), db::AutoBegin::BeforeWrite);
  c.exec("CREATE TABLE t(x)");
  EXPECT_FALSE(c.in_transaction());
  c.rows("SELECT * FROM t");
  EXPECT_FALSE(c.in_transaction());
  // The leading blanks and the lower case check that a write is recognised however its first word
  // is written.
  c.run("  insert INTO t VALUES(?)", {1});
  EXPECT_TRUE(c.in_transaction());
  // The rollback undoes the insert only if the transaction was opened before it, which the count
  // of 0 then proves.
  c.rollback();
  EXPECT_EQ(c.int_value("SELECT COUNT(*) FROM t"), 0);
  EXPECT_EQ(c.int_value("PRAGMA foreign_keys"), 1);
}

TEST(SqliteConnection, BindsEveryParameterKind) {
  testsupport::TempDir dir;
  db::Connection c(dir.path() / "a.sqlite3", std::chrono::seconds(1));
  c.exec("CREATE TABLE t(a, b, c, d)");
  std::optional<std::string> none;
  // Spliced into the statement, this text would close the string and drop the table; as a bound
  // value it comes back unchanged.
  std::string_view view = "texto'); DROP TABLE t; --";
  // 99999999999 does not fit in 32 bits, so a narrowed integer would show in the comparison.
  c.run("INSERT INTO t VALUES(?,?,?,?)", {std::int64_t{99999999999}, 1.5, view, none});
  auto row = c.row("SELECT * FROM t");
  EXPECT_EQ(*row, (Json{{"a", 99999999999}, {"b", 1.5}, {"c", "texto'); DROP TABLE t; --"}, {"d", nullptr}}));
}

TEST(SqliteConnection, KeysRowsByColumnNameWithTheLastOfARepeatedName) {
  testsupport::TempDir dir;
  db::Connection c(dir.path() / "a.sqlite3", std::chrono::seconds(1));
  c.exec("CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 'x'), (2, NULL);");
  auto rows = c.rows("SELECT a, b, a * 10 AS a, 0.5 AS c FROM t ORDER BY a", {}, 3);
  ASSERT_EQ(rows.size(), 2u);
  // The first row computes 1 * 10, and that value lands in the place of the first "a".
  EXPECT_EQ(json_text::dumps(rows[0]), R"({"a": 10, "b": "x", "c": 0.5})");
  EXPECT_EQ(json_text::dumps(rows[1]), R"({"a": 20, "b": null, "c": 0.5})");
  EXPECT_EQ(json_text::dumps(*c.row("SELECT 1 AS a, 2 AS b, 3 AS a")), R"({"a": 3, "b": 2})");
}

}  // namespace

namespace {

// A file from outside is only read, and read with its own CHECK constraints in force, so that
// the integrity check sees rows that its tables refuse.
TEST(SqliteUntrusted, OnlyReadsAndChecksTheFilesOwnConstraints) {
  testsupport::TempDir dir;
  const fs::path file = dir.path() / "upload.sqlite3";
  {
    db::Connection c(file, std::chrono::seconds(1));
    c.exec("CREATE TABLE t(x INTEGER CHECK(x>=0)); PRAGMA ignore_check_constraints=ON; INSERT INTO t VALUES(-1);");
  }
  SQLite::Database db = db::open_untrusted(file);
  EXPECT_EQ(db.execAndGet("PRAGMA quick_check").getString(), "CHECK constraint failed in t");
  // The value 1 satisfies the CHECK, so the refusal comes from the read-only opening and not from
  // the constraint.
  EXPECT_THROW(db.exec("INSERT INTO t VALUES(1)"), SQLite::Exception);
}

// The copy over a live database commits whole or not at all: a reader in the middle of its read
// keeps the copy out for at most the target's busy wait, and the target then keeps its content.
TEST(SqliteCopyOver, ReplacesTheTargetWholeOrLeavesItAsItWas) {
  testsupport::TempDir dir;
  const fs::path target_file = dir.path() / "live.sqlite3";
  {
    db::Connection source(dir.path() / "upload.sqlite3", std::chrono::seconds(1));
    source.exec("CREATE TABLE novo(x); INSERT INTO novo VALUES(1),(2);");
  }
  const auto busy = std::chrono::milliseconds(300);
  db::Connection target(target_file, busy);
  target.exec("CREATE TABLE antigo(x); INSERT INTO antigo VALUES(7);");
  SQLite::Database source = db::open_untrusted(dir.path() / "upload.sqlite3");

  db::Connection reader(target_file, std::chrono::seconds(1));
  // BEGIN alone takes no lock in SQLite; the SELECT starts the read, which then lasts until the
  // commit. Both are needed to keep the copy out.
  reader.exec("BEGIN");
  EXPECT_EQ(reader.int_value("SELECT x FROM antigo"), 7);
  const auto start = Clock::now();
  EXPECT_THROW(db::copy_over(source, target), SQLite::Exception);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_EQ(reader.int_value("SELECT x FROM antigo"), 7);
  reader.commit();
  EXPECT_EQ(target.int_value("SELECT x FROM antigo"), 7);

  // The same source and target are used again, so this also shows that the failed attempt left
  // both connections usable.
  db::copy_over(source, target);
  EXPECT_EQ(reader.int_value("SELECT SUM(x) FROM novo"), 3);
  EXPECT_FALSE(reader.int_value("SELECT COUNT(*) FROM sqlite_master WHERE name='antigo'").value_or(0));
}

}  // namespace
