/*
 * Exercises saving one rubric of one month by hand, where a list of employee and cents lines goes
 * in as a single request. The tests send it through save_manual and then read back the entries,
 * the audit rows or a dump of the database, so both the answer and what was stored are checked.
 * The set-up leaves April 2024 closed, while most requests go to May 2024, which stays open. A
 * request is saved whole or refused whole: one bad line keeps the good ones beside it from being
 * stored.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/errors.h"
#include "payroll/payroll.h"
#include "payroll/validation.h"
#include "support/database.h"
#include "support/refusal.h"

namespace {

using testsupport::message_of;

// The time a save is expected to write, to the second and with its offset. Rows seeded with an
// older updated_at show by this value that they were rewritten.
const std::string STAMP = "2024-05-31T14:02:03-03:00";
const std::string CLOSED = "CONFLICT: Competência fechada. Reabra a folha antes de alterar valores.";
const std::string FREELANCER = "CONFLICT: Use o calendário para lançar diárias de freelancer.";
// Taken from the validation header instead of typed out, so a new wording there does not break the
// cases below.
const std::string MONEY(payroll::MSG_VALOR);

Json line(std::int64_t eid, std::int64_t cents) { return {{"employee_id", eid}, {"cents", cents}}; }

// Takes the items as free Json, not as a list of lines, so that the refusal cases can also pass an
// object or malformed lines.
Json column(const char* month, const char* rubric, Json items) {
  return {{"month", month}, {"rubric", rubric}, {"items", std::move(items)}};
}

// Gives the tests two ordinary employees, a freelancer and one closed month. The ids are kept in
// fields because the requests name employees by id, not by registration number.
class ManualEntries : public testsupport::DatabaseTest {
 protected:
  void SetUp() override {
    ready();
    ana = insert_employee("1", "Ana");
    bia = insert_employee("2", "Bia");
    free = insert_employee("3", "Caio", "FREELANCER", 15000);
    // Only the presence of this row matters here: no test reads the snapshot or the closing time,
    // so both are fillers.
    connect().run("INSERT INTO month_closures(competence,snapshot,closed_at) VALUES('2024-04','{}','x')");
  }

  // The fixed order lets a test compare the whole list or pick a row by position; with two salary
  // entries, rows[0] is Ana's, who was inserted first.
  std::vector<Json> entries() {
    return connect().rows("SELECT employee_id,competence,rubric,cents,source,updated_at FROM entries ORDER BY "
                          "employee_id,competence,rubric");
  }
  // Filters by action so that audit rows of other operations do not disturb the comparison with
  // the complete list.
  std::vector<Json> audits() { return connect().rows("SELECT action,detail FROM audits WHERE action='Lançamentos manuais'"); }

  std::int64_t ana = 0, bia = 0, free = 0;
};

TEST_F(ManualEntries, SavesTheWholeColumnWithOneAuditRow) {
  // The unknown key "extra" must be ignored, neither refused nor stored.
  Json result = book().save_manual(
      {{"month", "2024-05"}, {"rubric", "grat"}, {"items", {line(ana, 1000), line(bia, 2500)}}, {"extra", 1}});
  EXPECT_EQ(result, (Json{{"ok", true}, {"updated", 2}}));
  EXPECT_EQ(entries(), (std::vector<Json>{
                           {{"employee_id", ana}, {"competence", "2024-05"}, {"rubric", "grat"}, {"cents", 1000},
                            {"source", "manual"}, {"updated_at", STAMP}},
                           {{"employee_id", bia}, {"competence", "2024-05"}, {"rubric", "grat"}, {"cents", 2500},
                            {"source", "manual"}, {"updated_at", STAMP}},
                       }));
  EXPECT_EQ(audits(), (std::vector<Json>{{{"action", "Lançamentos manuais"},
                                          {"detail", "2024-05 | grat | 2 alterações; programados preservados"}}}));
}

TEST_F(ManualEntries, ZeroDeletesAndEveryLineCounts) {
  // The two seeds differ on purpose: Ana's is imported and gets a new amount, Bia's is already
  // manual and gets the same 200000. Both carry an old date, so an update skipped for an equal
  // value would show in updated_at.
  auto c = connect();
  c.run("INSERT INTO entries(employee_id,competence,rubric,cents,source,updated_at) VALUES(?,'2024-05','salary',"
        "300000,'pdf','2024-05-01T00:00:00-03:00')",
        {ana});
  c.run("INSERT INTO entries(employee_id,competence,rubric,cents,source,updated_at) VALUES(?,'2024-05','salary',"
        "200000,'manual','2024-05-01T00:00:00-03:00')",
        {bia});
  // An imported salary typed over becomes manual; the same value stored again is rewritten.
  book().save_manual(column("2024-05", "salary", {line(ana, 310000), line(bia, 200000)}));
  auto rows = entries();
  ASSERT_EQ(rows.size(), 2u);
  for (const Json& r : rows) {
    EXPECT_EQ(r["source"], "manual");
    EXPECT_EQ(r["updated_at"], STAMP);
  }
  EXPECT_EQ(rows[0]["cents"], 310000);

  // A zero removes the entry; a zero for an absent entry removes nothing and still counts.
  Json result = book().save_manual(column("2024-05", "salary", {line(ana, 0), line(bia, 0)}));
  EXPECT_EQ(result["updated"], 2);
  EXPECT_TRUE(entries().empty());
  // Ana's entry is already gone at this point, so the 1 counts the line received and not a row
  // deleted.
  EXPECT_EQ(book().save_manual(column("2024-05", "salary", {line(ana, 0)}))["updated"], 1);
  EXPECT_EQ(audits().back()["detail"], "2024-05 | salary | 1 alterações; programados preservados");
}

TEST_F(ManualEntries, EmptyListWritesNothingButStillNeedsAnOpenMonth) {
  EXPECT_EQ(book().save_manual(column("2024-05", "vale", Json::array())), (Json{{"ok", true}, {"updated", 0}}));
  EXPECT_TRUE(audits().empty());
  // With no lines there is nothing to write, yet the closed month is still refused, so the month
  // check cannot depend on having lines.
  EXPECT_EQ(message_of([&] { book().save_manual(column("2024-04", "vale", Json::array())); }), CLOSED);
}

TEST_F(ManualEntries, FreelancersAreRefusedOnlyUnderSalary) {
  // The freelancer comes last, after two valid lines. The empty table below therefore shows that
  // those two were not kept when the third was refused.
  Json items = {line(ana, 100), line(bia, 200), line(free, 300)};
  EXPECT_EQ(message_of([&] { book().save_manual(column("2024-05", "salary", items)); }), FREELANCER);
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(book().save_manual(column("2024-05", "passage", items))["updated"], 3);
  EXPECT_EQ(entries().size(), 3u);
}

TEST_F(ManualEntries, StatusPlaysNoPartAndHiddenRubricsAreAccepted) {
  auto c = connect();
  c.run("UPDATE employees SET terminated_on='2023-01-31' WHERE id=?", {ana});
  c.run("UPDATE employees SET active=0 WHERE id=?", {bia});
  std::int64_t later = insert_employee("4", "Duda");
  c.run("UPDATE employees SET hired_on='2030-01-01' WHERE id=?", {later});
  // Hides "other2", the rubric saved next; the setting must not stop the save.
  c.run("INSERT OR REPLACE INTO settings(key,value) VALUES('rubricas_ocultas','[\"other2\"]')");
  EXPECT_EQ(book().save_manual(column("2024-05", "other2", {line(ana, 1), line(bia, 2), line(later, 3)}))["updated"], 3);
}

TEST_F(ManualEntries, FiveThousandLinesPassAndOneMoreIsRefusedBeforeAnyRead) {
  Json items = Json::array();
  {
    auto c = connect();
    // One transaction around the 5000 inserts avoids a separate commit for each of them.
    c.begin_immediate();
    for (int i = 0; i < 5000; ++i) {
      c.run("INSERT INTO employees(reg,full_name,short_name,created_at,updated_at) VALUES(?,'X','X','x','x')",
            {std::to_string(1000 + i)});
      items.push_back(line(c.last_insert_id(), 7));
    }
    // Until this commit the new employees are invisible to other connections and the write lock
    // stays taken.
    c.commit();
  }
  EXPECT_EQ(book().save_manual(column("2024-05", "vale", items))["updated"], 5000);
  EXPECT_EQ(*connect().int_value("SELECT COUNT(*) FROM entries WHERE rubric='vale'"), 5000);
  // The extra line names no employee: the size is refused before the lines are looked at.
  items.push_back("not a line");
  EXPECT_EQ(message_of([&] { book().save_manual(column("2024-05", "vale", items)); }), "Lista inválida.");
}

// Every refusal, in the order the checks run, and the database left exactly as it was.
TEST_F(ManualEntries, RefusalsChangeNothing) {
  // Puts a value in the table first, so a refused request that overwrote or removed it would
  // change the dump.
  book().save_manual(column("2024-05", "grat", {line(ana, 500)}));
  // These lines are well formed and have distinct ids, which leaves the length of the list, 5001,
  // as the reason for refusal.
  Json over = Json::array();
  for (int i = 0; i < 5001; ++i) over.push_back(line(i + 1, 1));
  // Several cases break two rules at once and expect the message of the check that runs first:
  // employee 0 with the amount true, for example, must be refused for the employee.
  struct Case {
    const char* name;
    Json p;
    std::string message;
  } cases[] = {
      {"month absent", {{"rubric", "grat"}, {"items", Json::array()}}, "Competência inválida. Use MM/AAAA, entre 1900 e 2199."},
      {"month before rubric", column("05/2024", "rescisao", Json::array()),
       "Competência inválida. Use MM/AAAA, entre 1900 e 2199."},
      {"internal rubric", column("2024-05", "rescisao", Json::array()), "Rubrica não aceita lançamento manual."},
      {"unknown rubric", column("2024-05", "nada", Json::array()), "Rubrica não aceita lançamento manual."},
      {"rubric absent", {{"month", "2024-05"}, {"items", Json::array()}}, "Rubrica não aceita lançamento manual."},
      {"items absent", {{"month", "2024-05"}, {"rubric", "grat"}}, "Lista inválida."},
      {"items an object", column("2024-05", "grat", Json::object()), "Lista inválida."},
      {"5001 lines", column("2024-05", "grat", over), "Lista inválida."},
      {"line not a record", column("2024-05", "grat", {line(ana, 1), Json::array()}), "Lançamento inválido."},
      {"employee as text", column("2024-05", "grat", {{{"employee_id", "1"}, {"cents", 1}}}), "Funcionário inválido."},
      {"employee before amount", column("2024-05", "grat", {{{"employee_id", 0}, {"cents", true}}}),
       "Funcionário inválido."},
      {"amount with fraction", column("2024-05", "grat", {{{"employee_id", ana}, {"cents", 1.5}}}), MONEY},
      {"amount as text", column("2024-05", "grat", {{{"employee_id", ana}, {"cents", "100"}}}), MONEY},
      {"amount true", column("2024-05", "grat", {{{"employee_id", ana}, {"cents", true}}}), MONEY},
      {"amount negative", column("2024-05", "grat", {line(ana, -1)}), MONEY},
      {"amount over the limit", column("2024-05", "grat", {line(ana, 100000000000)}), MONEY},
      {"duplicate", column("2024-05", "grat", {line(ana, 1), line(bia, 2), line(ana, 3)}),
       "Funcionário duplicado no lote."},
      {"duplicate before closed month", column("2024-04", "grat", {line(ana, 1), line(ana, 0)}),
       "Funcionário duplicado no lote."},
      {"closed month", column("2024-04", "grat", {line(ana, 1)}), CLOSED},
      {"unknown employee after a good line", column("2024-05", "grat", {line(bia, 1), line(999, 0)}),
       "Funcionário não encontrado."},
      {"freelancer under salary, even zero", column("2024-05", "salary", {line(ana, 0), line(free, 0)}), FREELANCER},
  };
  for (const auto& c : cases) {
    // The dump is taken anew for each case, so a failure is reported under the name of the case
    // that caused it and does not spread to the next ones.
    std::string before = dump();
    EXPECT_EQ(message_of([&] { book().save_manual(c.p); }), c.message) << c.name;
    EXPECT_EQ(dump(), before) << c.name;
  }
}

}  // namespace
