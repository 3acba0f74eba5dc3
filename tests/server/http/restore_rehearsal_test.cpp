// The rehearsal of a restore: the stored rows held to what the write routes accept, and the
// program's own reads made on the staged copy, before anything goes live. Every file here is the
// program's own backup changed by hand; each of the refused ones restored with 200 before and then
// showed wrong money, broke a month's screens, kept the owner out or could not be reopened.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/json_text.h"
#include "server/settings.h"
#include "support/restore_files.h"

namespace {

using namespace testsupport;

// FAST_RECORD with its round count changed (the hash then matches nothing, which the refusals
// never reach).
std::string record_with_rounds(std::int64_t voltas) {
  Json reg = Json::parse(FAST_RECORD);
  reg["voltas"] = voltas;
  return json_text::dumps(reg, true);
}

class RehearsedRestore : public RestoreTest {
 protected:
  // May closed with a carried balance (Bia's debts above her pay), June open with Ana's pay,
  // her vacation and Caio's termination: the records a real backup holds.
  void SetUp() override {
    RestoreTest::SetUp();
    ana = insert_employee("1", "Ana Souza");
    bia = insert_employee("2", "Bia Reis");
    caio = insert_employee("3", "Caio Lima");
    auto c = connect();
    c.exec("UPDATE employees SET hired_on='2023-01-10'");
    const std::string at = "2024-05-01T00:00:00-03:00";
    c.run("INSERT INTO entries VALUES(?,'2024-05','salary',300000,'manual',?)", {ana, at});
    c.run("INSERT INTO entries VALUES(?,'2024-05','salary',100000,'manual',?)", {bia, at});
    c.run("INSERT INTO entries VALUES(?,'2024-05','aluguel',250000,'manual',?)", {bia, at});
    c.run("INSERT INTO entries VALUES(?,'2024-05','salary',200000,'manual',?)", {caio, at});
    book().close("2024-05");
    c.run("INSERT INTO entries VALUES(?,'2024-06','salary',300000,'manual',?)", {ana, at});
    book().registrar_ferias({{"employee_id", ana}, {"inicio", "2024-06-10"}, {"fim", "2024-06-24"}});
    book().desligar({{"employee_id", caio}, {"tipo", "pedido"}, {"data", "2024-06-20"}});
    own = download();
  }

  std::string snapshot_changed(const std::function<void(Json&)>& change) {
    return RestoreTest::snapshot_changed(own, change);
  }
  std::string with_setting(const std::string& key, const std::string& value) {
    return RestoreTest::with_setting(own, key, value);
  }

  std::int64_t ana = 0, bia = 0, caio = 0;
  std::string own;
};

TEST_F(RehearsedRestore, RefusesWhatNoWriteRouteWouldStoreSayingWhereAndChangesNothing) {
  struct Case {
    std::string what;
    std::string bytes;
    std::string error;
  };
  const std::string long_name(100000, 'a');
  const std::vector<Case> cases = {
      // Its credits counted as debits: a debt on the receipt that does not exist.
      {"a rubric kind the program does not know", snapshot_changed([](Json& s) {
         for (Json& r : s["rubrics"])
           if (r["id"] == "salary") r["kind"] = "zzz";
       }),
       "Backup recusado: competência 05/2024, rubrica \"salary\" do fechamento: o tipo \"zzz\" não é crédito nem "
       "débito."},
      {"an amount under a rubric the closed month does not have", snapshot_changed([](Json& s) {
         for (const char* list : {"entries", "components", "manual_entries"})
           for (Json& e : s[list])
             if (e["rubric"] == "aluguel") e["rubric"] = "inexistente";
       }),
       "Backup recusado: competência 05/2024, matrícula 2, valor do fechamento: a rubrica \"inexistente\" não existe "
       "no catálogo do fechamento."},
      {"an amount under a rubric that does not exist",
       changed(own, "UPDATE entries SET rubric='inexistente' WHERE competence='2024-06'"),
       "Backup recusado: competência 06/2024, matrícula 1, rubrica do lançamento: a rubrica \"inexistente\" não "
       "existe no catálogo."},
      // The open month's state answered 500, and with it every screen of the month.
      {"a vacation starting on 30 February", changed(own, "UPDATE ferias SET inicio='2026-02-30'"),
       "Backup recusado: competência 06/2024, matrícula 1, início das férias: a data \"2026-02-30\" não existe no "
       "calendário."},
      {"a hiring on 30 February", changed(own, "UPDATE employees SET hired_on='2026-02-30' WHERE reg='2'"),
       "Backup recusado: matrícula 2, data de admissão: a data \"2026-02-30\" não existe no calendário."},
      {"a name of 100,000 characters",
       changed(own, [&](db::Connection& c) { c.run("UPDATE employees SET full_name=? WHERE reg='3'", {long_name}); }),
       "Backup recusado: matrícula 3, nome completo: o texto tem 100000 caracteres, acima dos 200 aceitos."},
      {"a name of 100,000 characters in a closed month",
       snapshot_changed([&](Json& s) { s["employees"][0]["full_name"] = long_name; }),
       "Backup recusado: competência 05/2024, matrícula 1, nome completo no fechamento: o texto tem 100000 "
       "caracteres, acima dos 200 aceitos."},
      // Each login would run for minutes, holding the lock the recovery code needs.
      {"2^31-1 rounds", with_setting("acesso_senha", record_with_rounds(2147483647)),
       "Backup recusado: configuração \"senha de acesso\": o número de voltas 2147483647 está fora de 1 a 1000000."},
      {"2,000,000 rounds", with_setting("acesso_senha", record_with_rounds(2000000)),
       "Backup recusado: configuração \"senha de acesso\": o número de voltas 2000000 está fora de 1 a 1000000."},
      // Reopening answered 500, or was allowed until 2199.
      {"a closing time in words", changed(own, "UPDATE month_closures SET closed_at='ontem'"),
       "Backup recusado: competência 05/2024, data do fechamento: \"ontem\" não é uma data e hora que a reabertura "
       "leia."},
      {"a closing time in 2199", changed(own, "UPDATE month_closures SET closed_at='2199-12-31T23:59:59-03:00'"),
       "Backup recusado: competência 05/2024, data do fechamento: \"2199-12-31T23:59:59-03:00\" é posterior a "
       "amanhã."},
      {"a carried balance into no month", changed(own, "UPDATE saldos_negativos SET destino='2024-13'"),
       "Backup recusado: competência 05/2024, matrícula 2, destino do saldo negativo: \"2024-13\" não é uma "
       "competência de 1900 a 2199."},
      {"installments beyond the plan limit",
       changed(own, "INSERT INTO plans(employee_id,rubric,kind,start_month,amount_cents,installments,created_at) "
                    "VALUES(1,'vale','installment','2024-06',100,5000,'x')"),
       "Backup recusado: competência 06/2024, matrícula 1, parcelas da programação: \"5000\" não é um número de "
       "parcelas de 0 a 120."},
  };
  for (const Case& c : cases) refused(c.what, c.bytes, c.error);
  EXPECT_EQ(get("/api/state?month=2024-06").status, 200);
}

// What the rules must let through: the program's own backup with everything a year holds, a
// closing time stored without its offset (which the reopening reads as local time), another
// round count within the cap, and older editions' files.
TEST_F(RehearsedRestore, RestoresTheProgramsOwnRecordsAndOlderEditions) {
  ASSERT_EQ(upload(own).status, 200);
  const Json june = get("/api/state?month=2024-06").json();
  EXPECT_EQ(june["ferias"].size(), 1u);
  EXPECT_EQ(june["rescisoes"].size(), 1u);
  bool carried = false;
  for (const Json& e : june["entries"]) carried = carried || (e["employee_id"] == bia && e["rubric"] == "saldo_neg");
  EXPECT_TRUE(carried);

  ASSERT_EQ(upload(changed(own, "UPDATE month_closures SET closed_at='2024-05-31T14:02:03'")).status, 200);
  HttpReply reopened = post("/api/month/reopen", {{"month", "2024-05"}});
  EXPECT_EQ(reopened.status, 200) << reopened.body;

  const std::vector<std::string> backups_before = backups();
  for (const std::string& older : {database_file(OLD_BASE + OLD_EMPLOYEE), database_file(EDITION_200)}) {
    HttpReply reply = upload(older);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(regs(), std::vector<std::string>{"7"});
  }
  // The schema step's safety copy of an uploaded file went with its staging folder: what is new
  // in the backups folder is the two safety snapshots of what each restore replaced.
  std::vector<std::string> added;
  for (const std::string& name : backups())
    if (std::find(backups_before.begin(), backups_before.end(), name) == backups_before.end()) added.push_back(name);
  ASSERT_EQ(added.size(), 2u);
  for (const std::string& name : added) EXPECT_NE(name.find("_antes_restauracao"), std::string::npos) << name;

  // Last, since it locks the system: 1,000 rounds, and the password opens it.
  ASSERT_EQ(upload(with_setting("acesso_senha", FAST_RECORD)).status, 200);
  EXPECT_EQ(post("/api/acesso/entrar", {{"senha", FAST_PASSWORD}}).status, 200);
  EXPECT_TRUE(server::erros().listar(1).empty());
}

}  // namespace
