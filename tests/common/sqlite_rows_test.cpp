#include "common/sqlite_rows.h"

#include <gtest/gtest.h>

#include "common/json_out.h"
#include "common/json_text.h"
#include "support/temp_dir.h"

namespace {

class SqliteRows : public ::testing::Test {
 protected:
  SqliteRows() {
    c.exec(
        "CREATE TABLE t(id INTEGER PRIMARY KEY, v);"
        "INSERT INTO t(v) VALUES ('b'),('B'),(NULL),(2),(1.5),('a'),(x'00'),('A'),(-3),(2.0),('_'),('['),('ab'),"
        "('Ab'),(''),('é'),('a' || char(0) || 'z'),('a' || char(0) || "
        "'b'),(NULL),(x'0001'),('b'),(9223372036854775807),"
        "(9.3e18),(-0.5),('Á');");
  }
  testsupport::TempDir dir;
  db::Connection c{dir.path() / "a.sqlite3", std::chrono::seconds(1)};
};

// Every storage class and the texts where collations part ways, ties included: the in-memory
// order must be the statement's order, ties kept in row order as SQLite's sort keeps them.
TEST_F(SqliteRows, SortsAsOrderByDoes) {
  struct Case {
    db::Collation collation;
    bool descending;
    const char* order_by;
  } cases[] = {
      {db::Collation::Binary, false, "v"},
      {db::Collation::Binary, true, "v DESC"},
      {db::Collation::Nocase, false, "v COLLATE NOCASE"},
      {db::Collation::Nocase, true, "v COLLATE NOCASE DESC"},
  };
  for (const Case& k : cases) {
    db::Rows rows = db::Rows::read(c, "SELECT id,v FROM t");
    rows.sort_by(1, k.collation, k.descending);
    Json got = Json::array();
    for (std::size_t r = 0; r < rows.size(); ++r) got.push_back(rows.at(r, 0).integer);
    Json expected = Json::array();
    for (const Json& row : c.rows(std::string("SELECT id FROM t ORDER BY ") + k.order_by))
      expected.push_back(row["id"]);
    EXPECT_EQ(got, expected) << k.order_by;
  }
}

TEST_F(SqliteRows, ReadsRowsAsObjectsKeyedByColumnName) {
  const std::string sql = "SELECT t.id, v, 'x' AS id, v AS w FROM t ORDER BY t.id";
  db::Rows rows = db::Rows::read(c, sql);
  auto objects = c.rows(sql);
  ASSERT_EQ(rows.size(), objects.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(json_text::dumps(rows.object(r)), json_text::dumps(objects[r]));
    // Written member by member, the text is the object's text.
    std::string text;
    json_out::Text out(text);
    out.open_object();
    for (const auto& k : rows.keys()) {
      out.key(k.name);
      out.value(rows.at(r, k.column).to_json());
    }
    out.close_object();
    EXPECT_EQ(text, json_text::dumps(objects[r]));
  }
  // A name repeated keeps its first place and takes the last value.
  EXPECT_EQ(rows.column("id"), 2u);
  EXPECT_EQ(rows.at(0, "id").as_text(), "x");
  EXPECT_EQ(rows.at(0, "nenhuma").type, db::Value::Type::Null);
}

// A file may keep its text in UTF-16; what the rows hold is UTF-8 all the same, or ids read
// from it would match nothing the program compares them with. Blobs stay as stored.
TEST(SqliteRowsEncoding, TextIsUtf8WhateverTheFileKeeps) {
  testsupport::TempDir dir;
  db::Connection c{dir.path() / "utf16.sqlite3", std::chrono::seconds(1)};
  c.exec("PRAGMA encoding='UTF-16le'; CREATE TABLE t(v); INSERT INTO t VALUES('salary'),('Conceição'),(x'0041');");
  ASSERT_EQ(c.text_value("PRAGMA encoding"), "UTF-16le");
  db::Rows rows = db::Rows::read(c, "SELECT v FROM t ORDER BY rowid");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.at(0, 0).as_text(), "salary");
  EXPECT_EQ(rows.at(1, 0).as_text(), "Conceição");
  EXPECT_EQ(rows.at(2, 0).type, db::Value::Type::Blob);
  EXPECT_EQ(rows.at(2, 0).as_text(), std::string_view("\0A", 2));
}

TEST(JsonOut, TextAndDocumentAreTheSameDocument) {
  auto write = [](auto& out) {
    out.open_object(4);
    out.key("a");
    out.open_array();
    out.value(std::int64_t{1});
    out.open_object(0);
    out.close_object();
    out.open_array();
    out.close_array();
    out.value(nullptr);
    out.value(2.5);
    out.close_array();
    out.key("ç \"q\"");
    out.value(std::string_view("linha\nnova"));
    out.key("j");
    out.value(Json::parse(R"({"x": [true, false]})"));
    out.key("vazio");
    out.open_object(0);
    out.close_object();
    out.close_object();
  };
  std::string text = "[";
  json_out::Text to_text(text);
  write(to_text);
  json_out::Document to_doc;
  write(to_doc);
  EXPECT_EQ(text, "[" + json_text::dumps(to_doc.take()));
  EXPECT_EQ(text,
            R"([{"a": [1, {}, [], null, 2.5], "ç \"q\"": "linha\nnova", "j": {"x": [true, false]}, "vazio": {}})");
}

}  // namespace
