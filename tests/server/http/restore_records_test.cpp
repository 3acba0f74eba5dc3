// What a restore reads before it puts a file live: the password record and the other settings
// the program parses, each closed month's snapshot, the ids and their counters, as the program
// reads them; and refusals the person can read, none of them kept in the error log.
#include <gtest/gtest.h>

#include "common/json_text.h"
#include "payroll/constants.h"
#include "server/settings.h"
#include "store/schema.h"
#include "support/restore_files.h"

namespace {

using namespace testsupport;

const std::string NOT_OURS = "Backup não é deste sistema.";
const std::string TOP = std::to_string(payroll::MAX_ID);  // 2^53 - 1
const std::string BEYOND = std::to_string(payroll::MAX_ID + 1);
const std::string LAST = "9223372036854775807";  // 2^63 - 1

// FAST_RECORD changed: `change` runs on its parsed form.
std::string record_with(const std::function<void(Json&)>& change) {
  Json reg = Json::parse(FAST_RECORD);
  change(reg);
  return json_text::dumps(reg, true);
}

class RestoredRecords : public RestoreTest {
 protected:
  // A month closed with one person paid in it: its snapshot is what the program writes.
  void SetUp() override {
    RestoreTest::SetUp();
    insert_employee("1", "Ana Souza");
    connect().exec("INSERT INTO entries VALUES(1,'2024-05','salary',1600028,'manual','2024-05-01T00:00:00-03:00')");
    book().close("2024-05");
    own = download();
  }

  std::string snapshot_changed(const std::function<void(Json&)>& change) {
    return RestoreTest::snapshot_changed(own, change);
  }
  std::string with_setting(const std::string& key, const std::string& value) {
    return RestoreTest::with_setting(own, key, value);
  }

  /// A refusal, after which what every start does first still works on the live database.
  void refused(const std::string& what, const std::string& bytes, const std::string& error) {
    RestoreTest::refused(what, bytes, error);
    EXPECT_NO_THROW(server::init_schema()) << what;
    EXPECT_EQ(get("/api/state?month=2024-05").status, 200) << what;
  }

  std::string own;
};

// Each of these restored with 200 and then did harm no page could undo: a password record no
// password or code could ever match, three different totals for one closed month, screens
// failing on the working month, a person the page could not reach, and registrations failing
// for good once the numbering reached its end. Each refusal says what was found where, and
// leaves nothing in the error log: the file is the person's input, not the program's fault.
TEST_F(RestoredRecords, RefusesWhatTheProgramCouldNotReadAsItsOwn) {
  struct Case {
    std::string what;
    std::string bytes;
    std::string error;
  };
  const std::string RECORD = "Backup recusado: configuração \"senha de acesso\": o registro não está completo como o "
                             "programa o grava.";
  const auto setting = [](const std::string& name) {
    return "Backup recusado: configuração \"" + name + "\": o valor não está como o programa o grava.";
  };
  const std::string SNAPSHOT = "Backup recusado: competência 05/2024, documento do fechamento: ";
  const std::string employee = "INSERT INTO employees(id,reg,full_name,short_name,created_at,updated_at) VALUES(";
  const std::vector<Case> cases = {
      {"a password record without its hash",
       with_setting("acesso_senha", record_with([](Json& r) { r.erase("hash"); })), RECORD},
      {"a password record whose hash is a number", with_setting("acesso_senha", R"({"hash": 5})"), RECORD},
      {"a password record without its recovery fields", with_setting("acesso_senha", record_with([](Json& r) {
                                                                        r.erase("rec_sal");
                                                                        r.erase("rec_hash");
                                                                      })),
       RECORD},
      {"a password record that is not JSON", with_setting("acesso_senha", "senha: 123456"), RECORD},
      {"a working month that is no month", with_setting("current_month", "2024-13"), setting("mês de trabalho")},
      {"custom rubrics that are not JSON", with_setting("rubricas_extra", "[{\"id\": "), setting("rubricas criadas")},
      {"a last backup written with an offset", with_setting("backup_ultimo", "2024-05-31T14:02:03-03:00"),
       setting("último backup")},
      {"amounts as texts", snapshot_changed([](Json& s) {
         for (Json& c : s["components"]) c["cents"] = std::to_string(c["cents"].get<std::int64_t>());
         for (Json& t : s["entries"]) t["cents"] = std::to_string(t["cents"].get<std::int64_t>());
       }),
       SNAPSHOT + "entries[0].cents não é um número inteiro que a página guarde exatamente."},
      {"a snapshot of {}", snapshot_changed([](Json& s) { s = Json::object(); }), SNAPSHOT + "employees está faltando."},
      {"an id that is a text", snapshot_changed([](Json& s) { s["employees"][0]["id"] = "javascript:alert(98)"; }),
       SNAPSHOT + "employees[0].id não é um id."},
      {"a name that is an object", snapshot_changed([](Json& s) { s["employees"][0]["full_name"] = Json::object(); }),
       SNAPSHOT + "employees[0].full_name não é um texto."},
      {"a person the database lacks", snapshot_changed([](Json& s) {
         s["employees"][0]["id"] = 99;
         for (Json& c : s["components"]) c["employee_id"] = 99;
         for (Json& t : s["entries"]) t["employee_id"] = 99;
         for (Json& m : s["manual_entries"]) m["employee_id"] = 99;
       }),
       SNAPSHOT + "employees[0].id não é um funcionário do banco."},
      {"an employee id at 2^63-1", changed(own, employee + LAST + ",'2','Bia Reis','Bia','x','x');"), NOT_OURS},
      {"an employee id at 2^53", changed(own, employee + BEYOND + ",'2','Bia Reis','Bia','x','x');"), NOT_OURS},
      {"the employees' counter at 2^63-1",
       changed(own, "UPDATE sqlite_sequence SET seq=" + LAST + " WHERE name='employees'"), NOT_OURS},
      {"the employees' counter at 2^53",
       changed(own, "UPDATE sqlite_sequence SET seq=" + BEYOND + " WHERE name='employees'"), NOT_OURS},
      // Its last id still reaches the page, but no new row would.
      {"the audits' counter at 2^53-1", changed(own, "UPDATE sqlite_sequence SET seq=" + TOP + " WHERE name='audits'"),
       NOT_OURS},
  };
  for (const Case& c : cases) refused(c.what, c.bytes, c.error);
  EXPECT_EQ(regs(), std::vector<std::string>{"1"});
}

// The engine's words name nothing a person can act on, and its "database or disk is full"
// sends them looking for disk space that is there. A file the engine cannot read is the person's
// input: no error-log record waits to be sent to support for it.
TEST_F(RestoredRecords, RefusalsSpeakPortugueseAndWriteNothingToTheErrorLog) {
  const std::string csv = "reg;nome;salario\n1;Ana Souza;1600,28\n";
  refused("a CSV file", csv, "Banco inválido: o arquivo não é um banco de dados SQLite.");
  refused("a truncated backup", own.substr(0, own.size() / 2), "Banco inválido: o arquivo está danificado.");
  refused("a file without a column the program reads",
          database_file("CREATE TABLE employees(id INTEGER PRIMARY KEY,reg TEXT,full_name TEXT,active INTEGER);" +
                        OLD_ENTRIES + OLD_OTHERS + OLD_IMPORTS),
          "Banco inválido: a tabela employees não tem a coluna short_name.");
}

// What the program wrote itself, and an older edition's file, still come back; so does a
// numbering high up but with room left, whose next person the page still reaches.
TEST_F(RestoredRecords, RestoresWhatItsOwnRecordsAre) {
  const std::int64_t high = payroll::MAX_ID - 1'000'000'000;
  const std::string numbered_high =
      changed(own, "UPDATE sqlite_sequence SET seq=" + std::to_string(high) + " WHERE name='employees'");
  ASSERT_EQ(upload(numbered_high).status, 200);
  HttpReply next = post("/api/employees", {{"reg", "2"}, {"full_name", "Bia Reis"}, {"short_name", "Bia"}});
  ASSERT_EQ(next.status, 200) << next.body;
  EXPECT_EQ(next.json()["employee_id"], high + 1);

  ASSERT_EQ(upload(database_file(OLD_BASE + OLD_EMPLOYEE)).status, 200);
  EXPECT_EQ(regs(), std::vector<std::string>{"7"});

  // Last, since it locks the system: its own backup with its closed month and its password.
  ASSERT_EQ(upload(with_setting("acesso_senha", FAST_RECORD)).status, 200);
  EXPECT_EQ(regs(), std::vector<std::string>{"1"});
  const std::string cookie = std::string(acesso::COOKIE) + "=" + acesso::_nova_sessao();
  HttpReply state = get("/api/state?month=2024-05", {{"Cookie", cookie}});
  ASSERT_EQ(state.status, 200);
  EXPECT_EQ(state.json()["closed"], true);
  EXPECT_EQ(post("/api/acesso/entrar", {{"senha", FAST_PASSWORD}}).status, 200);
}

}  // namespace
