/*
 * Checks what ready() does to a database file found in different states: new, current, older,
 * newer, or impossible to upgrade. The fixture does not call ready() in SetUp, so a test can first
 * lay down tables and a user_version by hand. The tests then run the migration and look at tables,
 * indexes, columns, rows and the backups folder through new connections. How user_version compares
 * with 310 separates a refusal, an upgrade and the mere filling in of missing tables.
 */
#include <gtest/gtest.h>

#include <set>

#include "common/errors.h"
#include "store/data_access.h"
#include "store/schema.h"
#include "support/database.h"

namespace {

class Schema : public testsupport::DatabaseTest {
 protected:
  // Leaves out SQLite's own objects, such as the sqlite_sequence table that AUTOINCREMENT brings
  // and the automatic indexes behind UNIQUE, so the sets hold only what the schema declares.
  std::set<std::string> objects(const char* type) {
    std::set<std::string> out;
    for (const Json& r : connect().rows("SELECT name FROM sqlite_master WHERE type=? AND name NOT LIKE 'sqlite_%'", {type}))
      out.insert(r["name"]);
    return out;
  }
  std::vector<std::filesystem::path> copies() {
    std::vector<std::filesystem::path> out;
    auto folder = db_file.parent_path() / "backups";
    // directory_iterator throws on a folder that does not exist, and here no folder simply means
    // that no copy was made.
    if (!std::filesystem::exists(folder)) return out;
    // The order of a directory listing is unspecified, so the tests look only at the count or at a
    // single file.
    for (auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path());
    return out;
  }
  std::vector<std::string> columns(const std::string& table) {
    std::vector<std::string> out;
    for (const Json& r : connect().rows("PRAGMA table_info(" + table + ")")) out.push_back(r["name"]);
    return out;
  }
};

TEST_F(Schema, NewDatabaseGetsEveryTableIndexDefaultRowAuditAndCopy) {
  ready();
  EXPECT_EQ(objects("table"),
            (std::set<std::string>{"employees", "entries", "settings", "audits", "imports", "absences", "free_days",
                                   "plans", "scheduled_items", "month_closures", "desligamentos", "rescisoes",
                                   "compras_itens", "ferias", "saldos_negativos", "vale_operacoes"}));
  EXPECT_EQ(objects("index"),
            (std::set<std::string>{"idx_entries_competence", "idx_free_days_date", "idx_scheduled_month",
                                   "idx_absences_employee", "idx_deslig_emp", "idx_compras_itens", "idx_ferias_emp"}));
  auto c = connect();
  EXPECT_EQ(c.int_value("PRAGMA user_version"), 310);
  auto settings = c.rows("SELECT key, value FROM settings ORDER BY key");
  ASSERT_EQ(settings.size(), 3u);
  EXPECT_EQ(settings[0], (Json{{"key", "cnpj"}, {"value", ""}}));
  EXPECT_EQ(settings[1], (Json{{"key", "company"}, {"value", ""}}));
  // The month comes from the test clock, which stands at 2024-05-31.
  EXPECT_EQ(settings[2], (Json{{"key", "current_month"}, {"value", "2024-05"}}));
  auto audits = c.rows("SELECT created_at, action, detail FROM audits");
  ASSERT_EQ(audits.size(), 1u);
  EXPECT_EQ(audits[0], (Json{{"created_at", "2024-05-31T14:02:03-03:00"},
                             {"action", "Atualização 2.0"},
                             {"detail", "Migração aditiva; dados existentes preservados."}}));
  // A copy is made even for a new database, and its name carries the same clock time as the audit
  // row, 2024-05-31 14:02:03.
  auto files = copies();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename(), "kavu_20240531_140203_045678_antes_migracao_v3_1.sqlite3");
  EXPECT_EQ(columns("employees"),
            (std::vector<std::string>{"id", "reg", "full_name", "short_name", "active", "created_at", "updated_at",
                                      "sector", "job_title", "contract", "daily_cents", "hired_on", "terminated_on",
                                      "ferias_quitado_ate"}));
}

TEST_F(Schema, SecondRunChangesNothing) {
  ready();
  // If the second run wrote the default rows again, company would be empty once more and the dump
  // would differ.
  connect().run("UPDATE settings SET value='Empresa' WHERE key='company'");
  std::string before = dump();
  // 40 days after 2024-05-31 is 2024-07-10, so a month written again would read 2024-07.
  clock.advance(std::chrono::hours(24 * 40));  // another month: current_month must stay
  ready();
  EXPECT_EQ(dump(), before);
  // The one copy is from the first run; a database already at 310 gets no other.
  EXPECT_EQ(copies().size(), 1u);
}

TEST_F(Schema, NewerDatabaseIsRefusedAndLeftByteForByte) {
  {
    auto c = connect();
    // One above 310, the smallest version that has to be refused.
    c.exec("CREATE TABLE foo(x); PRAGMA user_version=311;");
  }
  std::string bytes = testsupport::read_file(db_file);
  // Caught by hand because the message is checked too; an exception of another type escapes and
  // fails the test.
  try {
    ready();
    ADD_FAILURE() << "accepted a newer database";
  } catch (const Conflict& e) {
    EXPECT_STREQ(e.what(), "Banco de uma versão mais nova. Não use este programa para rebaixar o banco.");
  }
  EXPECT_EQ(testsupport::read_file(db_file), bytes);
  // The refusal comes without a copy, so nothing is added beside the database either.
  EXPECT_TRUE(copies().empty());
}

TEST_F(Schema, OlderDatabaseIsUpgradedWithItsRowsKept) {
  {
    auto c = connect();
    // An old layout at version 200: contract and sector stand in the opposite order, job_title and
    // other columns are missing, and scheduled_items has neither id nor comp_original. FREELANCER
    // and Cozinha differ from their column defaults, so an upgrade that reset them would show.
    c.exec(R"sql(
      CREATE TABLE employees(id INTEGER PRIMARY KEY AUTOINCREMENT,reg TEXT NOT NULL UNIQUE,full_name TEXT NOT NULL,
        short_name TEXT NOT NULL,active INTEGER NOT NULL DEFAULT 1,created_at TEXT NOT NULL,updated_at TEXT NOT NULL,
        contract TEXT NOT NULL DEFAULT 'CLT', sector TEXT NOT NULL DEFAULT '');
      CREATE TABLE settings(key TEXT PRIMARY KEY,value TEXT NOT NULL);
      INSERT INTO settings VALUES('current_month','2023-01');
      INSERT INTO employees(reg,full_name,short_name,created_at,updated_at,contract,sector)
        VALUES('7','Ana Souza','Ana','t','t','FREELANCER','Cozinha');
      CREATE TABLE plans(id INTEGER PRIMARY KEY,employee_id INTEGER NOT NULL,rubric TEXT NOT NULL,kind TEXT NOT NULL,
        start_month TEXT NOT NULL,end_month TEXT NOT NULL DEFAULT '',amount_cents INTEGER NOT NULL,
        total_cents INTEGER NOT NULL DEFAULT 0,installments INTEGER NOT NULL DEFAULT 0,
        cancelled_from TEXT NOT NULL DEFAULT '',note TEXT NOT NULL DEFAULT '',created_at TEXT NOT NULL);
      INSERT INTO plans(id,employee_id,rubric,kind,start_month,amount_cents,created_at)
        VALUES(1,1,'vale','installment','2023-01',300,'t');
      CREATE TABLE scheduled_items(plan_id INTEGER NOT NULL,competence TEXT NOT NULL,cents INTEGER NOT NULL,
        installment_no INTEGER NOT NULL DEFAULT 0,installment_total INTEGER NOT NULL DEFAULT 0,
        state TEXT NOT NULL DEFAULT 'posted',reason TEXT NOT NULL DEFAULT '',updated_at TEXT NOT NULL);
      CREATE INDEX idx_scheduled_month ON scheduled_items(competence);
      INSERT INTO scheduled_items VALUES(1,'2023-01',100,1,3,'posted','','t');
      INSERT INTO scheduled_items VALUES(1,'2023-02',100,2,3,'held','Férias','t');
      INSERT INTO scheduled_items VALUES(1,'2023-03',100,3,3,'cancelled','Cancelamento solicitado','t');
      PRAGMA user_version=200;
    )sql");
  }
  ready();
  auto c = connect();
  EXPECT_EQ(c.int_value("PRAGMA user_version"), 310);
  // Missing columns are added after those already there, so contract and sector keep their old
  // places and the order differs from that of a new database. Statements on this table must
  // therefore name their columns and not rely on position.
  EXPECT_EQ(columns("employees"),
            (std::vector<std::string>{"id", "reg", "full_name", "short_name", "active", "created_at", "updated_at",
                                      "contract", "sector", "job_title", "daily_cents", "hired_on", "terminated_on",
                                      "ferias_quitado_ate"}));
  auto e = c.row("SELECT reg, contract, sector, hired_on FROM employees");
  EXPECT_EQ(*e, (Json{{"reg", "7"}, {"contract", "FREELANCER"}, {"sector", "Cozinha"}, {"hired_on", ""}}));
  // The stored month wins over the default, which would be 2024-05.
  EXPECT_EQ(c.text_value("SELECT value FROM settings WHERE key='current_month'"), "2023-01");
  auto items = c.rows("SELECT id, competence, state, reason, comp_original FROM scheduled_items ORDER BY competence");
  ASSERT_EQ(items.size(), 3u);
  std::set<std::int64_t> item_ids;
  for (const Json& item : items) {
    // The old rows record no original month, so the upgrade fills it with the month each item
    // already has.
    EXPECT_EQ(item["comp_original"], item["competence"]);
    item_ids.insert(item["id"].get<std::int64_t>());
  }
  // A set drops repeats, so three entries mean that each row got an id of its own.
  EXPECT_EQ(item_ids.size(), 3u);
  EXPECT_EQ(items[1]["state"], "held");
  EXPECT_EQ(items[1]["reason"], "Férias");
  // SQLite drops a table's indexes together with the table, so an upgrade that replaces
  // scheduled_items has to create this index again.
  EXPECT_EQ(objects("index").count("idx_scheduled_month"), 1u);
  EXPECT_EQ(objects("table").count("scheduled_items_v31"), 0u);
  EXPECT_EQ(c.int_value("SELECT COUNT(*) FROM audits WHERE action='Atualização 2.0'"), 1);
  EXPECT_EQ(copies().size(), 1u);
}

TEST_F(Schema, CurrentVersionMissingLaterTablesGetsThemWithoutCopyOrAudit) {
  ready();
  // This leaves user_version at 310, so the version alone gives no reason to bring the two tables
  // back; their absence has to be noticed.
  connect().exec("DROP TABLE vale_operacoes; DROP TABLE ferias;");
  auto before_audits = connect().int_value("SELECT COUNT(*) FROM audits");
  ready();
  EXPECT_EQ(objects("table").count("vale_operacoes"), 1u);
  EXPECT_EQ(objects("table").count("ferias"), 1u);
  // The version did not change, so no audit is added, and the single copy is still the one from
  // the first ready().
  EXPECT_EQ(connect().int_value("SELECT COUNT(*) FROM audits"), before_audits);
  EXPECT_EQ(copies().size(), 1u);
}

TEST_F(Schema, AFailedUpgradeRollsBackEverythingButKeepsTheCopy) {
  {
    auto c = connect();
    c.exec(R"sql(
      CREATE TABLE employees(id INTEGER PRIMARY KEY AUTOINCREMENT,reg TEXT NOT NULL UNIQUE,full_name TEXT NOT NULL,
        short_name TEXT NOT NULL,active INTEGER NOT NULL DEFAULT 1,created_at TEXT NOT NULL,updated_at TEXT NOT NULL);
      CREATE TABLE scheduled_items(plan_id INTEGER NOT NULL,competence TEXT NOT NULL,cents INTEGER NOT NULL,
        installment_no INTEGER NOT NULL DEFAULT 0,installment_total INTEGER NOT NULL DEFAULT 0,
        state TEXT NOT NULL DEFAULT 'posted',reason TEXT NOT NULL DEFAULT '',updated_at TEXT NOT NULL);
      INSERT INTO scheduled_items VALUES(1,'2023-01',0,1,3,'posted','','t');
    )sql");
  }
  EXPECT_ANY_THROW(ready());  // a zero amount breaks the new CHECK
  auto c = connect();
  // Version, tables and columns are undone together, because SQLite keeps user_version in the
  // database and makes schema changes within the transaction. The employees table is back to the 7
  // columns created above, not the 14 of a current one.
  EXPECT_EQ(c.int_value("PRAGMA user_version"), 0);
  EXPECT_EQ(objects("table").count("ferias"), 0u);
  EXPECT_EQ(columns("employees").size(), 7u);
  // The copy is a file of its own, outside the transaction, so the rollback does not touch it.
  EXPECT_EQ(copies().size(), 1u);
}

}  // namespace
