// What a restore puts live: only a database shaped as this program's own, whose rows and
// stored documents read as the program reads them; and every such file, older editions' too.
#include <gtest/gtest.h>

#include "store/schema.h"
#include "support/restore_files.h"

namespace {

using namespace testsupport;

const std::string NOT_OURS = "Backup não é deste sistema.";
const std::string UNREADABLE_APRIL =
    "Backup recusado: competência 04/2024, documento do fechamento: o programa não consegue lê-lo.";

const std::string ALL_INDEXES =
    "DROP INDEX idx_entries_competence; DROP INDEX idx_free_days_date; DROP INDEX idx_scheduled_month; DROP INDEX "
    "idx_absences_employee; DROP INDEX idx_deslig_emp; DROP INDEX idx_compras_itens; DROP INDEX idx_ferias_emp;";

class RestoredContents : public RestoreTest {
 protected:
  /// After a refused upload: what every start does first works, and so does the month state.
  void starts_again(const std::string& what) {
    EXPECT_NO_THROW(server::init_schema()) << what;
    EXPECT_EQ(get("/api/state?month=2024-05").status, 200) << what;
  }
};

// Files that pass every check of the file as it came, yet are not what this program writes:
// restored, each made every later read or write fail, or worse, answer wrong sums. The schema
// step and the checks after it run on the staged copy, so each is refused while the live
// database is still what it was.
TEST_F(RestoredContents, RefusesWhatTheProgramCouldNotHaveWrittenAndChangesNothing) {
  insert_employee("1", "Ana Souza");
  connect().exec("INSERT INTO entries VALUES(1,'2024-05','salary',360000,'manual','2024-05-01T00:00:00-03:00')");
  const std::string own = download();
  const std::int64_t last_audit = connect().int_value("SELECT MAX(id) FROM audits").value_or(0);

  struct Case {
    std::string what;
    std::string bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      // Read as raw UTF-16 bytes, rubric ids matched nothing: salaries counted as debits.
      {"text in UTF-16", in_utf16(own), NOT_OURS},
      // The schema step fails on it: its index names a column the table lacks.
      {"absences of another layout",
       changed(own, "DROP TABLE absences; CREATE TABLE absences(id INTEGER PRIMARY KEY, pessoa INTEGER);"),
       "Banco inválido: a estrutura do arquivo não é a deste sistema."},
      // An older edition's table may lack the CHECK; its rows may not.
      {"an absence of a kind of its own, without the CHECK", changed(own, [](db::Connection& c) {
         rebuild(c, "absences", " CHECK(kind IN ('inss','vacation'))", "");
         c.exec("INSERT INTO absences(employee_id,kind,start_date,created_at) VALUES(1,'licença','2024-05-01','x')");
       }),
       NOT_OURS},
      {"plans reduced to two columns",
       changed(own, "DROP TABLE plans; CREATE TABLE plans(id INTEGER PRIMARY KEY, employee_id INTEGER);"), NOT_OURS},
      {"employee ids declared TEXT", changed(own, [](db::Connection& c) {
         rebuild(c, "employees", "id INTEGER PRIMARY KEY AUTOINCREMENT", "id TEXT PRIMARY KEY");
       }),
       NOT_OURS},
      // Fails on every audited write from now on, and on nothing already there.
      {"an index on an expression that overflows",
       changed(own, "CREATE INDEX estouro ON audits(abs(CASE WHEN id>" + std::to_string(last_audit) +
                        " THEN -9223372036854775807-1 ELSE id END));"),
       NOT_OURS},
      // Refused after the upgrade of an older version, whose safety copy must go with it.
      {"a closed month whose snapshot is not JSON, in an older version",
       changed(own, "INSERT INTO month_closures VALUES('2024-04','{\"month\": ','2024-05-01T00:00:00-03:00');"
                    "PRAGMA user_version=0;"),
       UNREADABLE_APRIL},
      {"a closed month whose snapshot is a list",
       changed(own, "INSERT INTO month_closures VALUES('2024-04','[]','2024-05-01T00:00:00-03:00');"),
       UNREADABLE_APRIL},
      {"an advance's stored schedule that is not JSON",
       changed(own,
               "INSERT INTO plans(id,employee_id,rubric,kind,start_month,amount_cents,created_at) "
               "VALUES(1,1,'vale','installment','2024-05',100,'x');"
               "INSERT INTO vale_operacoes(plan_id,tipo,competencia,antes,depois,criado) "
               "VALUES(1,'antecipar','2024-05','[]','nada','x');"),
       "Backup recusado: o histórico de uma operação de vale não é uma lista."},
      // Sums of such amounts wrap silently.
      {"amounts at the 64-bit limit without the CHECK", changed(own, [](db::Connection& c) {
         rebuild(c, "entries", " CHECK(cents>=0 AND cents<=99999999999)", "");
         c.exec("UPDATE entries SET cents=9223372036854775807");
       }),
       NOT_OURS},
      {"a plan's amount beyond the limit",
       changed(own, "INSERT INTO plans(employee_id,rubric,kind,start_month,amount_cents,created_at) "
                    "VALUES(1,'vt','recurring','2024-05',100000000000,'x');"),
       "Backup recusado: valor da programação: há um valor que não é um número inteiro de centavos de 0 a "
       "99999999999."},
      {"an amount that is a fraction", changed(own, "UPDATE entries SET cents=3600.5"),
       "Backup recusado: valor lançado: há um valor que não é um número inteiro de centavos de 0 a 99999999999."},
      // Constraints the program does not know would refuse or quietly change its own writes.
      {"a CHECK of its own on audits", changed(own, [](db::Connection& c) {
         rebuild(c, "audits", "action TEXT NOT NULL", "action TEXT NOT NULL CHECK(action<>'Backup restaurado')");
       }),
       NOT_OURS},
      {"a conflict clause on reg",
       changed(own, [](db::Connection& c) { rebuild(c, "employees", "UNIQUE", "UNIQUE ON CONFLICT REPLACE"); }),
       NOT_OURS},
      {"reg compared without letter case",
       changed(own, [](db::Connection& c) { rebuild(c, "employees", "reg TEXT", "reg TEXT COLLATE NOCASE"); }),
       NOT_OURS},
      {"a column of its own that every insert must fill",
       changed(own, [](db::Connection& c) {
         c.exec("ALTER TABLE employees ADD COLUMN apelido TEXT NOT NULL DEFAULT 'x'");
         rebuild(c, "employees", " DEFAULT 'x'", "");
       }),
       NOT_OURS},
      {"an index of its own on a table of its own",
       changed(own, "CREATE TABLE notas(texto TEXT); CREATE INDEX idx_notas ON notas(texto);"), NOT_OURS},
  };
  for (const Case& c : cases) {
    refused(c.what, c.bytes, c.error);  // no safety snapshot, no copy of the upgrade either
    starts_again(c.what);
  }
  EXPECT_EQ(regs(), std::vector<std::string>{"1"});
}

// What the checks must let through: the shapes this program has written, and changes that no
// read or write of it can trip on.
TEST_F(RestoredContents, RestoresEveryFileShapedAsItsOwn) {
  insert_employee("1", "Ana Souza");
  const std::string own = download();
  struct Case {
    std::string what;
    std::string bytes;
    std::string reg;
  };
  const std::vector<Case> cases = {
      {"its own backup", own, "1"},
      {"an older edition's file", database_file(OLD_BASE + OLD_EMPLOYEE), "7"},
      {"a file of version 200", database_file(EDITION_200), "7"},
      // As a database tool rebuilds a table, and the migration its scheduled items: the name quoted.
      {"a table rebuilt", changed(own, [](db::Connection& c) { rebuild(c, "employees", "reg", "reg"); }), "1"},
      {"a file in WAL mode", changed(own, "PRAGMA journal_mode=WAL;"), "1"},
      {"a column of its own", changed(own, "ALTER TABLE employees ADD COLUMN apelido TEXT NOT NULL DEFAULT '';"), "1"},
      {"a table of its own", changed(own, "CREATE TABLE notas(texto TEXT UNIQUE); INSERT INTO notas VALUES('oi');"),
       "1"},
      {"a file without its indexes", changed(own, ALL_INDEXES), "1"},
  };
  int reg = 100;
  for (const Case& c : cases) {
    HttpReply reply = upload(c.bytes);
    ASSERT_EQ(reply.status, 200) << c.what << ": " << reply.body;
    EXPECT_EQ(regs(), std::vector<std::string>{c.reg}) << c.what;
    EXPECT_EQ(audit_actions().back(), "Backup restaurado") << c.what;
    // Every index the program reads with is there again.
    EXPECT_EQ(connect().int_value("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%'"), 7)
        << c.what;
    EXPECT_EQ(get("/api/state?month=2024-05").status, 200) << c.what;
    HttpReply write = post("/api/employees", {{"reg", std::to_string(++reg)}, {"full_name", "Depois Da Restauração"},
                                              {"short_name", "Depois"}});
    EXPECT_EQ(write.status, 200) << c.what << ": " << write.body;
  }
  EXPECT_FALSE(staging_left());
}

}  // namespace
