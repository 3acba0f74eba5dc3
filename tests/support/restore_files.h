#pragma once
// Restoring a database over HTTP: the upload, database files to upload (as earlier editions
// wrote them, or the program's own backup changed by hand), and what a restore leaves behind.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/sqlite.h"
#include "support/http_app.h"

namespace testsupport {

// The five base tables as an earlier edition wrote them: schema version 0, none of the columns
// or tables that the migration adds.
inline const std::string OLD_EMPLOYEES =
    "CREATE TABLE employees(id INTEGER PRIMARY KEY AUTOINCREMENT,reg TEXT NOT NULL UNIQUE,full_name TEXT NOT "
    "NULL,short_name TEXT NOT NULL,active INTEGER NOT NULL DEFAULT 1,created_at TEXT NOT NULL,updated_at TEXT NOT "
    "NULL);";
inline const std::string OLD_ENTRIES =
    "CREATE TABLE entries(employee_id INTEGER NOT NULL REFERENCES employees(id),competence TEXT NOT NULL,rubric "
    "TEXT NOT NULL,cents INTEGER NOT NULL CHECK(cents>=0 AND cents<=99999999999),source TEXT NOT NULL DEFAULT "
    "'manual',updated_at TEXT NOT NULL,PRIMARY KEY(employee_id,competence,rubric));";
inline const std::string OLD_OTHERS =
    "CREATE TABLE settings(key TEXT PRIMARY KEY,value TEXT NOT NULL);"
    "CREATE TABLE audits(id INTEGER PRIMARY KEY AUTOINCREMENT,created_at TEXT NOT NULL,action TEXT NOT NULL,detail "
    "TEXT NOT NULL);";
inline const std::string OLD_IMPORTS =
    "CREATE TABLE imports(id INTEGER PRIMARY KEY AUTOINCREMENT,created_at TEXT NOT NULL,competence TEXT NOT "
    "NULL,filename TEXT NOT NULL,digest TEXT NOT NULL,rows_found INTEGER NOT NULL,rows_applied INTEGER NOT "
    "NULL,sum_cents INTEGER NOT NULL,pdf_total_cents INTEGER,stored_pdf TEXT NOT NULL);";
inline const std::string OLD_BASE = OLD_EMPLOYEES + OLD_ENTRIES + OLD_OTHERS + OLD_IMPORTS;
inline const std::string OLD_EMPLOYEE =
    "INSERT INTO employees(reg,full_name,short_name,created_at,updated_at) "
    "VALUES('7','Velho Antigo','Velho','2020-01-01T00:00:00-03:00','2020-01-01T00:00:00-03:00');";
// A later edition (version 200): two of the added columns in another order, plans without the
// foreign key and the CHECK, and scheduled items of the layout that the migration rebuilds.
inline const std::string EDITION_200 =
    "CREATE TABLE employees(id INTEGER PRIMARY KEY AUTOINCREMENT,reg TEXT NOT NULL UNIQUE,full_name TEXT NOT "
    "NULL,short_name TEXT NOT NULL,active INTEGER NOT NULL DEFAULT 1,created_at TEXT NOT NULL,updated_at TEXT NOT "
    "NULL,contract TEXT NOT NULL DEFAULT 'CLT',sector TEXT NOT NULL DEFAULT '');" +
    OLD_ENTRIES + OLD_OTHERS + OLD_IMPORTS +
    "CREATE TABLE plans(id INTEGER PRIMARY KEY,employee_id INTEGER NOT NULL,rubric TEXT NOT NULL,kind TEXT NOT NULL,"
    "start_month TEXT NOT NULL,end_month TEXT NOT NULL DEFAULT '',amount_cents INTEGER NOT NULL,total_cents INTEGER "
    "NOT NULL DEFAULT 0,installments INTEGER NOT NULL DEFAULT 0,cancelled_from TEXT NOT NULL DEFAULT '',note TEXT "
    "NOT NULL DEFAULT '',created_at TEXT NOT NULL);"
    "CREATE TABLE scheduled_items(plan_id INTEGER NOT NULL,competence TEXT NOT NULL,cents INTEGER NOT NULL,"
    "installment_no INTEGER NOT NULL DEFAULT 0,installment_total INTEGER NOT NULL DEFAULT 0,state TEXT NOT NULL "
    "DEFAULT 'posted',reason TEXT NOT NULL DEFAULT '',updated_at TEXT NOT NULL);"
    "CREATE INDEX idx_scheduled_month ON scheduled_items(competence);" +
    OLD_EMPLOYEE +
    "INSERT INTO plans(id,employee_id,rubric,kind,start_month,amount_cents,created_at) "
    "VALUES(1,1,'vale','installment','2024-05',300,'t');"
    "INSERT INTO scheduled_items VALUES(1,'2024-05',100,1,3,'posted','','t');"
    "PRAGMA user_version=200;";

class RestoreTest : public HttpAppTest {
 protected:
  HttpReply upload(const std::string& bytes);
  /// The bytes of a new database file made by `script` (foreign keys off, so that a test can
  /// write what the system never would).
  std::string database_file(const std::string& script);
  /// A fresh copy of the live database, as the interface downloads it.
  std::string download();
  /// The files of the backups folder, by name.
  std::vector<std::string> backups() const;
  /// Whether a staging folder (or any temporary of the program's naming) is left in the data folder.
  bool staging_left() const;
  std::optional<std::string> setting(const std::string& key);
  void set_setting(const std::string& key, const std::string& value);
  std::vector<std::string> regs();

  /// `bytes` (a database file) changed by `change`, run with foreign keys off, as a hand with a
  /// database tool could change it.
  std::string changed(const std::string& bytes, const std::function<void(db::Connection&)>& change);
  std::string changed(const std::string& bytes, const std::string& script);
  /// The same database with its text kept in UTF-16: same schema, same rows, same version.
  std::string in_utf16(const std::string& bytes);
  /// `bytes` with the settings row `key` holding `value`.
  std::string with_setting(const std::string& bytes, const std::string& key, const std::string& value);
  /// `bytes` with its (one) closed month's snapshot changed by `change`, run on its parsed form.
  std::string snapshot_changed(const std::string& bytes, const std::function<void(Json&)>& change);

  /// Uploads `bytes` and expects the refusal 400 `error`: the live database byte for byte as it
  /// was, no safety snapshot, no staging folder left, and nothing in the error log (a refused
  /// file is the person's input, not a fault to send to support).
  void refused(const std::string& what, const std::string& bytes, const std::string& error);

 private:
  std::filesystem::path next_file();
  int files_ = 0;
};

/// Rebuilds `table` with `from` replaced by `to` in its definition, its rows kept, the way a
/// database tool changes a table.
void rebuild(db::Connection& c, const std::string& table, const std::string& from, const std::string& to);

}  // namespace testsupport
