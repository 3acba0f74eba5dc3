/*
 * Makes database files in the test's folder, returns them as bytes, and uploads such bytes to the
 * restore endpoint. The variants all go through changed(), which writes the bytes to a new file,
 * edits it over its own connection and reads it back, so the live database is never touched by
 * them. The UTF-16 copy is instead built row by row in a second file. refused() ties this together
 * by comparing the live database and the backups before and after an upload.
 */
#include "support/restore_files.h"

#include <algorithm>
#include <stdexcept>

#include "common/files.h"
#include "common/json_text.h"
#include "server/settings.h"

namespace testsupport {

namespace fs = std::filesystem;

HttpReply RestoreTest::upload(const std::string& bytes) {
  return call("POST", "/api/restore", bytes, {{"Content-Type", "application/octet-stream"}});
}

// The counter moves on with each call, so no file is opened twice under one name and leftovers of
// an earlier one can't mix in.
fs::path RestoreTest::next_file() { return dir.path() / ("arquivo_" + std::to_string(++files_) + ".sqlite3"); }

std::string RestoreTest::database_file(const std::string& script) {
  const fs::path file = next_file();
  {
    db::Connection c(file, std::chrono::seconds(1));
    c.exec("PRAGMA foreign_keys=OFF;" + script);
  }
  return read_file(file);
}

std::string RestoreTest::download() {
  HttpReply reply = get("/api/backup");
  // A failed expectation doesn't stop the test, so the body is returned whatever the status was.
  EXPECT_EQ(reply.status, 200);
  return reply.body;
}

std::vector<std::string> RestoreTest::backups() const {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(data / "backups"))
    if (entry.is_regular_file()) out.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting lets two listings be compared directly, as refused()
  // does.
  std::sort(out.begin(), out.end());
  return out;
}

bool RestoreTest::staging_left() const {
  for (const auto& entry : fs::directory_iterator(data))
    if (files::is_temporary_name(entry.path().filename().string())) return true;
  return false;
}

std::optional<std::string> RestoreTest::setting(const std::string& key) {
  return connect().text_value("SELECT value FROM settings WHERE key=?", {key});
}

void RestoreTest::set_setting(const std::string& key, const std::string& value) {
  connect().run("INSERT OR REPLACE INTO settings(key,value) VALUES(?,?)", {key, value});
}

std::vector<std::string> RestoreTest::regs() {
  std::vector<std::string> out;
  for (const Json& row : connect().rows("SELECT reg FROM employees ORDER BY reg")) out.push_back(row["reg"]);
  return out;
}

std::string RestoreTest::changed(const std::string& bytes, const std::function<void(db::Connection&)>& change) {
  const fs::path file = next_file();
  write_file(file, bytes);
  {
    db::Connection c(file, std::chrono::seconds(1));
    c.exec("PRAGMA foreign_keys=OFF");
    change(c);
  }
  return read_file(file);
}

std::string RestoreTest::changed(const std::string& bytes, const std::string& script) {
  return changed(bytes, [&](db::Connection& c) { c.exec(script); });
}

std::string RestoreTest::in_utf16(const std::string& bytes) {
  const fs::path source = next_file(), file = next_file();
  write_file(source, bytes);
  {
    db::Connection from(source, std::chrono::seconds(1));
    db::Connection to(file, std::chrono::seconds(1));
    // The encoding can be chosen only while the database is still empty, and foreign keys must go
    // off before BEGIN. With them off, tables can be filled in any order.
    to.exec("PRAGMA encoding='UTF-16le'; PRAGMA foreign_keys=OFF; BEGIN");
    // Tables first, so that every index finds its table.
    for (const Json& object : from.rows("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND "
                                        "name NOT LIKE 'sqlite_%' ORDER BY type='index'"))
      to.exec(object["sql"].get<std::string>());
    // Rows go through the program's own text (UTF-8), which the engine turns into UTF-16.
    for (const Json& table : from.rows("SELECT name FROM sqlite_master WHERE type='table'")) {
      const std::string name = table["name"];
      for (const Json& row : from.rows("SELECT * FROM " + name)) {
        std::string marks;
        // Three columns give "?,?,?"; parameters are numbered from 1, hence the increment of `at`
        // before binding.
        for (std::size_t i = 0; i < row.size(); ++i) marks += i ? ",?" : "?";
        SQLite::Statement insert = to.query("INSERT INTO " + name + " VALUES(" + marks + ")");
        int at = 0;
        for (const auto& [column, value] : row.items()) {
          ++at;
          if (value.is_number_integer())
            insert.bind(at, value.get<std::int64_t>());
          else if (value.is_string())
            insert.bind(at, value.get<std::string>());
          else if (!value.is_null())
            throw std::logic_error("no such value in this program's tables");
        }
        insert.exec();
      }
    }
    // The version lives in the file header, not in the schema or the rows, so it has to be copied
    // on its own.
    to.exec("PRAGMA user_version=" + std::to_string(from.int_value("PRAGMA user_version").value_or(0)) + "; COMMIT");
  }
  return read_file(file);
}

std::string RestoreTest::with_setting(const std::string& bytes, const std::string& key, const std::string& value) {
  return changed(bytes, [&](db::Connection& c) {
    c.run("INSERT OR REPLACE INTO settings(key,value) VALUES(?,?)", {key, value});
  });
}

std::string RestoreTest::snapshot_changed(const std::string& bytes, const std::function<void(Json&)>& change) {
  return changed(bytes, [&](db::Connection& c) {
    // Needs a closed month, as value() throws without one, and no more than one: the UPDATE has no
    // WHERE and would give every month this snapshot.
    Json snapshot = Json::parse(c.text_value("SELECT snapshot FROM month_closures").value());
    change(snapshot);
    c.run("UPDATE month_closures SET snapshot=?", {json_text::dumps(snapshot)});
  });
}

void RestoreTest::refused(const std::string& what, const std::string& bytes, const std::string& error) {
  const std::string before = read_file(data / "kavu.sqlite3");
  const std::vector<std::string> backups_before = backups();
  HttpReply reply = upload(bytes);
  EXPECT_EQ(reply.status, 400) << what;
  EXPECT_EQ(reply.error(), error) << what;
  // Compared inside EXPECT_TRUE so that a mismatch doesn't print two binary files.
  EXPECT_TRUE(read_file(data / "kavu.sqlite3") == before) << what;  // byte for byte
  EXPECT_EQ(backups(), backups_before) << what;
  EXPECT_FALSE(staging_left()) << what;
  EXPECT_TRUE(server::erros().listar(1).empty()) << what;
}

void rebuild(db::Connection& c, const std::string& table, const std::string& from, const std::string& to) {
  std::string sql = c.text_value("SELECT sql FROM sqlite_master WHERE name=?", {table}).value_or("");
  const auto at = sql.find(from);
  // Also reached when the table doesn't exist, since its definition is then taken as empty.
  if (at == std::string::npos) throw std::logic_error(from + " is not in " + sql);
  sql.replace(at, from.size(), to);
  // "CREATE TABLE plans(" becomes "CREATE TABLE novo(". The rows are copied by position, so the
  // edit must keep the number and order of columns, and the old table is dropped first to free its
  // name. Its indexes go with it and aren't made again.
  sql.replace(sql.find(table), table.size(), "novo");  // its name, the first time it is written
  c.exec(sql + ";INSERT INTO novo SELECT * FROM " + table + ";DROP TABLE " + table + ";ALTER TABLE novo RENAME TO " +
         table);
}

}  // namespace testsupport
