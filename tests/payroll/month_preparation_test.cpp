/*
 * Runs the book's month preparation against a database and checks both what it reports and what it
 * leaves stored. The tests set up employees, plans, absences and terminations through the base
 * fixture, call prepare for a month, then read items and audit rows back with SQL. Where a
 * preparation must change nothing, a dump taken before the call is compared with one taken after
 * it, so the first dump has to follow the test's own setup writes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "payroll/payroll.h"
#include "support/month_records.h"
#include "support/refusal.h"

namespace {

using testsupport::MonthTest;

class MonthPreparation : public MonthTest {
 protected:
  // Checks that the reply holds exactly ok and changed, then hands back the count. The checks are
  // EXPECT because gtest's ASSERT macros need a function that returns void.
  std::int64_t prepare(const std::string& m) {
    Json result = book().prepare(m);
    EXPECT_EQ(result.size(), 2u);
    EXPECT_EQ(result["ok"], true);
    return result["changed"].get<std::int64_t>();
  }
  std::int64_t items() { return count("SELECT COUNT(*) FROM scheduled_items"); }
  std::int64_t audits() { return count("SELECT COUNT(*) FROM audits WHERE action='Programações atualizadas'"); }
  // The newest audit row of whichever action, or empty text when there is none.
  std::string last_audit() {
    return connect().text_value("SELECT detail FROM audits ORDER BY id DESC LIMIT 1").value_or("");
  }
};

TEST_F(MonthPreparation, CreatesTheRecurringItemsOnceAndWritesNothingTheSecondTime) {
  std::int64_t ana = insert_employee("1", "Ana");
  // An empty end month leaves the plan open-ended.
  std::int64_t rent = plan(ana, "aluguel", "recurring", "2024-01", "", 50000);
  plan(ana, "grat", "recurring", "2024-05", "2024-05", 1000);
  installments(ana, "vale", "2024-04", 2, 3000);

  // The rent and the grat plan give the two changes; the installment plan adds none.
  EXPECT_EQ(prepare("2024-05"), 2);
  EXPECT_EQ(audits(), 1);
  EXPECT_EQ(last_audit(), "2024-05 | 2 alterações; sem duplicidade");
  auto row = connect().row("SELECT * FROM scheduled_items WHERE plan_id=? AND competence='2024-05'", {rent});
  ASSERT_TRUE(row);
  EXPECT_EQ((*row)["cents"], 50000);
  EXPECT_EQ((*row)["installment_no"], 0);
  EXPECT_EQ((*row)["installment_total"], 0);
  EXPECT_EQ((*row)["state"], "posted");
  EXPECT_EQ((*row)["reason"], "");
  EXPECT_EQ((*row)["comp_original"], "2024-05");
  // An exact stamp can match here because the book's clock is fixed in these tests.
  EXPECT_EQ((*row)["updated_at"], "2024-05-31T14:02:03-03:00");

  // A new amount on the plan does not touch the month's existing item.
  connect().run("UPDATE plans SET amount_cents=99 WHERE id=?", {rent});
  // Taken after the UPDATE, so that the comparison covers the second preparation alone.
  const std::string before = dump();
  EXPECT_EQ(prepare("2024-05"), 0);
  EXPECT_EQ(dump(), before);
}

// Both ends of a plan's range are live, while cancelled_from is itself the first month without an
// item: an end of 2024-05 still gives May its item, a cancellation from 2024-05 does not.
TEST_F(MonthPreparation, SchedulesOnlyThePlansLiveInTheMonth) {
  std::int64_t ana = insert_employee("1", "Ana");
  struct Case {
    const char* start;
    const char* end;
    const char* cancelled_from;
    // Compared with a row count below, so true demands exactly one item and false demands none.
    bool live;
  } cases[] = {
      {"2024-05", "", "", true},         {"2024-01", "2024-05", "", true},  {"2024-01", "2024-04", "", false},
      {"2024-06", "", "", false},        {"2024-01", "", "2024-05", false}, {"2024-01", "", "2024-06", true},
      {"2024-01", "", "2024-04", false},
  };
  std::vector<std::int64_t> ids;
  for (const Case& c : cases) ids.push_back(plan(ana, "aluguel", "recurring", c.start, c.end, 100, c.cancelled_from));
  // Its range covers May, so it is the installment kind that keeps prepare from creating an item.
  std::int64_t advance = plan(ana, "vale", "installment", "2024-04", "2024-06", 100);  // no item in May
  // The first, second and sixth cases are the live ones.
  EXPECT_EQ(prepare("2024-05"), 3);
  for (std::size_t i = 0; i < ids.size(); ++i)
    EXPECT_EQ(count("SELECT COUNT(*) FROM scheduled_items WHERE plan_id=" + std::to_string(ids[i])), cases[i].live)
        << cases[i].start << " " << cases[i].end << " " << cases[i].cancelled_from;
  EXPECT_EQ(count("SELECT COUNT(*) FROM scheduled_items WHERE plan_id=" + std::to_string(advance)), 0);
}

TEST_F(MonthPreparation, HoldsTheItemsOfAnAbsentEmployeeAndCountsBothChanges) {
  std::int64_t ana = insert_employee("1", "Ana");
  // The leave has no end date and starts on the 10th, yet it holds the items of the whole month.
  std::int64_t leave = absence(ana, "inss", "2024-05-10");
  plan(ana, "aluguel", "recurring", "2024-01", "", 100);
  installments(ana, "vale", "2024-05", 1, 500);
  EXPECT_EQ(prepare("2024-05"), 3);  // created, held, and the installment held
  EXPECT_EQ(count("SELECT COUNT(*) FROM scheduled_items WHERE state='held' AND reason='Afastado INSS'"), 2);

  // Once the absence is gone the items are posted again.
  connect().run("DELETE FROM absences WHERE id=?", {leave});
  // Both items go back to posted and lose their reason, one change apiece.
  EXPECT_EQ(prepare("2024-05"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM scheduled_items WHERE state='posted' AND reason=''"), 2);
  EXPECT_EQ(last_audit(), "2024-05 | 2 alterações; sem duplicidade");
  // One audit row for each of the two preparations, however many items changed.
  EXPECT_EQ(audits(), 2);
}

TEST_F(MonthPreparation, HoldsWithTheLabelOfEachStatus) {
  struct Case {
    const char* name;
    std::function<void(std::int64_t)> setup;
    // State and reason joined by a bar, as stored_state returns them; a posted item has an empty
    // reason.
    const char* stored;
  } cases[] = {
      {"active", [](std::int64_t) {}, "posted|"},
      {"vacation absence", [this](std::int64_t e) { absence(e, "vacation", "2024-05-20", "2024-05-30"); }, "held|Férias"},
      {"inactive", [this](std::int64_t e) { set_employee(e, "active", 0); }, "held|Inativo"},
      {"not started", [this](std::int64_t e) { set_employee(e, "hired_on", "2024-06-01"); }, "held|Ainda não iniciou"},
      {"dismissed", [this](std::int64_t e) { termination(e, "pedido", "2024-05-02"); }, "held|Demitido"},
      {"notice beats INSS",
       [this](std::int64_t e) {
         // The notice runs from 12 May to 10 June, so in May it outranks the INSS leave and the
         // item stays posted.
         termination(e, "aviso_trabalhado", "2024-06-10", "2024-05-12", "2024-06-10");
         absence(e, "inss", "2024-05-01");
       },
       "posted|"},
      {"termination next month without notice", [this](std::int64_t e) { termination(e, "pedido", "2024-06-01"); },
       "posted|"},
  };
  std::vector<std::int64_t> items;
  int n = 0;
  for (const Case& c : cases) {
    // One employee per case, told apart by reg, so that a single preparation judges them together.
    std::int64_t e = insert_employee(std::to_string(++n), "Pessoa");
    c.setup(e);
    // The item is already there as posted, which leaves prepare nothing but its state to settle.
    items.push_back(item(plan(e, "aluguel", "recurring", "2024-01", "", 100), "2024-05", 100));
  }
  prepare("2024-05");
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(stored_state(items[i]), cases[i].stored) << cases[i].name;
}

// The termination falls on 10 June, yet June's item is held as a whole, while May stays posted
// with the notice already running.
TEST_F(MonthPreparation, HoldsFromTheTerminationMonthOn) {
  std::int64_t ana = insert_employee("1", "Ana");
  termination(ana, "aviso_trabalhado", "2024-06-10", "2024-05-12", "2024-06-10");
  std::int64_t rent = plan(ana, "aluguel", "recurring", "2024-01", "", 100);
  prepare("2024-05");
  // May is read after this call, so preparing June must also leave May's item as it was.
  prepare("2024-06");
  auto state_of = [&](const char* m) {
    auto id = connect().int_value("SELECT id FROM scheduled_items WHERE plan_id=? AND competence=?", {rent, m});
    return stored_state(id.value_or(0));
  };
  EXPECT_EQ(state_of("2024-05"), "posted|");
  EXPECT_EQ(state_of("2024-06"), "held|Demitido");
}

// The leave since January would hold a posted May item. The states therefore survive because the
// items are released or cancelled, or because they belong to April.
TEST_F(MonthPreparation, LeavesReleasedCancelledAndOtherMonthsItemsAlone) {
  std::int64_t ana = insert_employee("1", "Ana");
  absence(ana, "inss", "2024-01-01");
  std::int64_t released = item(plan(ana, "aluguel", "recurring", "2024-01", "", 100), "2024-05", 100, 0, 0, "released",
                               "Liberado manualmente");
  std::int64_t cancelled = item(plan(ana, "grat", "recurring", "2024-01", "", 100), "2024-05", 100, 0, 0, "cancelled",
                                "Cancelamento solicitado");
  std::int64_t april = item(plan(ana, "bonif", "installment", "2024-04", "2024-04", 100), "2024-04", 100, 1, 1);
  const std::int64_t before = items();
  EXPECT_EQ(prepare("2024-05"), 0);
  EXPECT_EQ(items(), before);  // no second item for the released and the cancelled plans
  EXPECT_EQ(stored_state(released), "released|Liberado manualmente");
  EXPECT_EQ(stored_state(cancelled), "cancelled|Cancelamento solicitado");
  EXPECT_EQ(stored_state(april), "posted|");
  EXPECT_EQ(audits(), 0);
}

// In an open month this setup would bring changes: the rent plan lacks its item and the leave
// would hold the installment.
TEST_F(MonthPreparation, NeverChangesAClosedMonth) {
  std::int64_t ana = insert_employee("1", "Ana");
  absence(ana, "inss", "2024-01-01");
  plan(ana, "aluguel", "recurring", "2024-01", "", 100);
  item(plan(ana, "vale", "installment", "2024-05", "2024-05", 100), "2024-05", 100, 1, 1);
  // Stores the closure directly, with an empty object as its snapshot. prepare then answers 0 for
  // the month instead of refusing it.
  close_with("2024-05", Json::object(), "2024-05-31T10:00:00-03:00");
  const std::string before = dump();
  EXPECT_EQ(prepare("2024-05"), 0);
  EXPECT_EQ(dump(), before);
}

TEST_F(MonthPreparation, RefusesAMalformedMonthAndRollsBackAFailure) {
  std::int64_t ana = insert_employee("1", "Ana");
  plan(ana, "aluguel", "recurring", "2024-01", "", 100);
  const std::string before = dump();
  // A null and a number get the same refusal as a month 13.
  for (const Json& m : {Json("2024-13"), Json(""), Json(nullptr), Json(202405)})
    EXPECT_EQ(testsupport::message_of([&] { book().prepare(m); }),
              "Competência inválida. Use MM/AAAA, entre 1900 e 2199.")
        << m;
  EXPECT_EQ(dump(), before);

  // An item whose employee row is missing stops the whole preparation.
  {
    // SQLite keeps the foreign_keys setting per connection, so the UPDATE that breaks the
    // reference must run on this one.
    auto c = connect();
    c.exec("PRAGMA foreign_keys=OFF");
    std::int64_t orphan = plan(ana, "grat", "recurring", "2024-01", "", 100);
    c.run("UPDATE plans SET employee_id=999 WHERE id=?", {orphan});
  }
  // Retaken because the orphan plan is now part of the data.
  const std::string with_orphan = dump();
  // Ana's rent plan is still due its item in the same run, so an unchanged dump shows that no
  // partial work was kept.
  EXPECT_EQ(testsupport::message_of([&] { book().prepare("2024-05"); }), "Funcionário não encontrado.");
  EXPECT_EQ(dump(), with_orphan);
}

}  // namespace
