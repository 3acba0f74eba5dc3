#include <gtest/gtest.h>

#include "common/json_text.h"
#include "common/sqlite.h"
#include "support/temp_dir.h"

namespace {

TEST(SqliteBackup, CopiesEverythingAndLeavesNoPartialFileOnFailure) {
  testsupport::TempDir dir;
  db::Connection source(dir.path() / "a.sqlite3", std::chrono::seconds(1));
  source.exec("CREATE TABLE t(x); INSERT INTO t VALUES(1),(2);");
  db::backup_copy(source, dir.path() / "copy.sqlite3");
  db::Connection copy(dir.path() / "copy.sqlite3", std::chrono::seconds(1));
  EXPECT_EQ(copy.int_value("SELECT SUM(x) FROM t"), 3);

  EXPECT_ANY_THROW(db::backup_copy(source, dir.path() / "missing" / "copy.sqlite3"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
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
  c.run("  insert INTO t VALUES(?)", {1});
  EXPECT_TRUE(c.in_transaction());
  c.rollback();
  EXPECT_EQ(c.int_value("SELECT COUNT(*) FROM t"), 0);
  EXPECT_EQ(c.int_value("PRAGMA foreign_keys"), 1);
}

TEST(SqliteConnection, BindsEveryParameterKind) {
  testsupport::TempDir dir;
  db::Connection c(dir.path() / "a.sqlite3", std::chrono::seconds(1));
  c.exec("CREATE TABLE t(a, b, c, d)");
  std::optional<std::string> none;
  std::string_view view = "texto'); DROP TABLE t; --";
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
  EXPECT_EQ(json_text::dumps(rows[0]), R"({"a": 10, "b": "x", "c": 0.5})");
  EXPECT_EQ(json_text::dumps(rows[1]), R"({"a": 20, "b": null, "c": 0.5})");
  EXPECT_EQ(json_text::dumps(*c.row("SELECT 1 AS a, 2 AS b, 3 AS a")), R"({"a": 3, "b": 2})");
}

}  // namespace
