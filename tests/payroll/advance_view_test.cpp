// The detail of one installment advance and the list of every plan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/payroll.h"
#include "support/advance_records.h"
#include "support/refusal.h"

namespace {

using testsupport::keys_of;
using testsupport::message_of;

// Kept in the order in which the table returns its columns, because the tests compare key lists by
// position.
const std::vector<std::string> PLAN_COLUMNS = {"id",           "employee_id",  "rubric",         "kind",
                                               "start_month",  "end_month",    "amount_cents",   "total_cents",
                                               "installments", "cancelled_from", "note",         "created_at"};

// Takes the first list by value, so the shared column list is copied and not extended.
std::vector<std::string> plus(std::vector<std::string> keys, const std::vector<std::string>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

class AdvanceView : public testsupport::AdvanceTest {
 protected:
  // Sends no mode, so each call works in the default mode: it brings forward one installment or
  // postpones those of the given month.
  Json operate(std::int64_t plan_id, const std::string& tipo, const std::string& month) {
    return book().operar_vale({{"plan_id", plan_id}, {"month", month}, {"tipo", tipo}});
  }
};

// One advance is followed through two operations. March first takes in April's 300 beside its own
// 200, then both are postponed to April. February's 100 is in a closed month, so 200 + 300 = 500
// is still owed.
TEST_F(AdvanceView, ShowsThePlanItsScheduleBalanceAndOperations) {
  set_employee(ana, "sector", "Cozinha");
  set_employee(ana, "job_title", "Chef");
  entry(ana, "2025-01", "salary", 300000);
  entry(ana, "2025-09", "salary", 310000, "pdf");  // the latest, though after every other month
  entry(ana, "2025-12", "vale", 999);               // another rubric never counts
  const std::int64_t id = advance({{"2025-02", 100}, {"2025-03", 200}, {"2025-04", 300}});
  close("2025-02");
  operate(id, "antecipar", "2025-03");
  operate(id, "prorrogar", "2025-03");

  const Json view = book().vale(id);
  EXPECT_EQ(keys_of(view), (std::vector<std::string>{"plan", "numero", "employee", "salario_ref_cents",
                                                     "salario_ref_comp", "cronograma", "saldo_cents", "operacoes"}));
  EXPECT_EQ(keys_of(view["plan"]), PLAN_COLUMNS);
  // The plan is passed on as stored, with no column dropped, renamed or converted.
  EXPECT_EQ(view["plan"], *connect().row("SELECT * FROM plans WHERE id=?", {id}));
  EXPECT_EQ(view["numero"], "V-000001");
  EXPECT_EQ(view["employee"], (Json{{"id", ana},
                                    {"reg", "1234"},
                                    {"full_name", "Ana"},
                                    {"short_name", "Ana"},
                                    {"sector", "Cozinha"},
                                    {"job_title", "Chef"}}));
  EXPECT_EQ(view["salario_ref_cents"], 310000);
  EXPECT_EQ(view["salario_ref_comp"], "2025-09");

  // The schedule is worked out again inside a read scope of a named book, because the lambda has
  // to call a method of the same book that lends it the connection.
  Payroll b = book();
  EXPECT_EQ(view["cronograma"], b.db(false, [&](db::Connection& c) { return b._cronograma(c, id); }));
  // 2025-02 is closed and so paid; everything else is still owed.
  EXPECT_EQ(view["saldo_cents"], 500);

  const Json& ops = view["operacoes"];
  ASSERT_EQ(ops.size(), 2u);
  // The stored columns come first, in table order, and the readable label is added at the end.
  EXPECT_EQ(keys_of(ops[0]), (std::vector<std::string>{"id", "plan_id", "tipo", "modo", "competencia", "valor_cents",
                                                       "parcelas", "antes", "depois", "criado", "tipo_label"}));
  // Operations are listed oldest first, which the chain of schedules below relies on.
  EXPECT_LT(ops[0]["id"], ops[1]["id"]);
  EXPECT_EQ(ops[0]["tipo"], "antecipar");
  EXPECT_EQ(ops[0]["tipo_label"], "Antecipação de parcela");
  EXPECT_EQ(ops[1]["tipo_label"], "Prorrogação de parcela");
  // The stored schedules come back as lists; the second operation starts where the first ended.
  ASSERT_TRUE(ops[0]["antes"].is_array());
  EXPECT_EQ(ops[0]["antes"].size(), 3u);
  EXPECT_EQ(ops[0]["depois"], ops[1]["antes"]);
  EXPECT_EQ(ops[1]["depois"], view["cronograma"]);
}

TEST_F(AdvanceView, ReadsTheAdvanceIdFromItsTextOrRefusesIt) {
  for (int k = 0; k < 6; ++k) plan(ana, "aluguel", "recurring", "2025-01", "", 100);
  ASSERT_EQ(advance({{"2025-03", 100}}), 7);
  // Text is read as a decimal number whatever its leading zeros, so a long run of zeros before the
  // 7 must not be taken for an overflow.
  for (const Json& good : {Json(7), Json("7"), Json("007"), Json("0000000000000000000000000007")})
    EXPECT_EQ(book().vale(good)["numero"], "V-000007") << good;

  // Signs, spaces and digits outside ASCII are refused even where a lenient parser would read 7,
  // and so is the floating-point 7.0. The two numbers just past the signed and at the unsigned
  // 64-bit maximum must be refused too, not wrapped into another id.
  const Json refused[] = {"",
                          "0",
                          "abc",
                          "-1",
                          "1.5",
                          " 7",
                          "7 ",
                          "+7",
                          "\u0667",  // ARABIC-INDIC DIGIT SEVEN
                          "\uff17",  // FULLWIDTH DIGIT SEVEN
                          "9223372036854775808",
                          "99999999999999999999999999999999",
                          Json(18446744073709551615ULL),
                          true,
                          nullptr,
                          7.0,
                          Json::array({7})};
  for (const Json& pid : refused) EXPECT_EQ(message_of([&] { book().vale(pid); }), "Vale inválido.") << pid;
  // The largest 64-bit id is an id like any other, only without a plan.
  EXPECT_EQ(message_of([&] { book().vale("9223372036854775807"); }), "Vale não encontrado.");
}

TEST_F(AdvanceView, ARecurringPlanIsNotFoundLikeAMissingOne) {
  const std::int64_t rent = plan(ana, "aluguel", "recurring", "2025-01", "", 100);
  // A plan that exists but is not an installment advance gets the same message as an id without a
  // plan, so the answer does not reveal the difference.
  EXPECT_EQ(message_of([&] { book().vale(rent); }), "Vale não encontrado.");
  EXPECT_EQ(message_of([&] { book().vale(999); }), "Vale não encontrado.");
}

TEST_F(AdvanceView, BalanceCountsOnlyUnpaidItemsThatAreNotCancelled) {
  // Closing both months after the advance is stored turns all its items into paid ones: the
  // schedule still lists both, but the balance is 0.
  const std::int64_t paid = advance({{"2025-01", 100}, {"2025-02", 200}});
  close("2025-01");
  close("2025-02");
  const std::int64_t ended = advance({{"2025-03", 100}, {"2025-04", 200}, {"2025-05", 300}});
  // Cancelling from April leaves only March's 100 in the schedule and in the balance. The
  // cancellation shows in the plan's cancelled_from and not among the operations.
  book().cancel_plan({{"plan_id", ended}, {"from_month", "2025-04"}});
  const std::int64_t big = 1234567;
  // Inserted by hand to choose the id. With seven digits it shows that the number is padded to at
  // least six and never cut. Having no items, the plan also covers the empty schedule.
  connect().run(
      "INSERT INTO plans(id,employee_id,rubric,kind,start_month,end_month,amount_cents,created_at) VALUES(?,?,?,?,?,?,"
      "?,?)",
      {big, ana, "vale", "installment", "2025-06", "2025-06", 5, "2024-01-01T00:00:00-03:00"});

  const Json all_paid = book().vale(paid);
  EXPECT_EQ(all_paid["saldo_cents"], 0);
  EXPECT_EQ(all_paid["cronograma"].size(), 2u);
  // No salary entry at all: the reference is empty.
  EXPECT_EQ(all_paid["salario_ref_cents"], 0);
  EXPECT_EQ(all_paid["salario_ref_comp"], "");

  const Json cancelled = book().vale(ended);
  EXPECT_EQ(cancelled["plan"]["cancelled_from"], "2025-04");
  EXPECT_EQ(cancelled["cronograma"].size(), 1u);
  EXPECT_EQ(cancelled["saldo_cents"], 100);
  EXPECT_EQ(cancelled["operacoes"], Json::array());

  const Json long_number = book().vale(big);
  EXPECT_EQ(long_number["numero"], "V-1234567");
  EXPECT_EQ(long_number["cronograma"], Json::array());
  EXPECT_EQ(long_number["saldo_cents"], 0);
}

TEST_F(AdvanceView, ListsEveryPlanNewestFirstWithItsOperationsAndLastMonth) {
  // With no plans the result is an empty list, not null.
  EXPECT_EQ(book().plans(), Json::array());

  const std::int64_t bia = insert_employee("77", "Bia");
  set_employee(bia, "active", 0);  // archived people keep their plans in the list
  set_employee(bia, "sector", "Bar");
  const std::int64_t rent = plan(bia, "aluguel", "recurring", "2025-01", "", 100);  // no item yet
  const std::int64_t vale = advance({{"2025-03", 100}, {"2025-04", 200}, {"2025-05", 300}});
  operate(vale, "antecipar", "2025-03");
  operate(vale, "prorrogar", "2025-03");
  operate(vale, "antecipar", "2025-03");
  const std::int64_t ended = advance({{"2025-06", 100}, {"2025-07", 200}});
  // Cancels from the advance's first month, so no item is left to give a last month, unlike the
  // other advance, which keeps all three.
  book().cancel_plan({{"plan_id", ended}, {"from_month", "2025-06"}});

  const Json list = book().plans();
  ASSERT_EQ(list.size(), 3u);
  // The plan's columns lead, then those of the employee, then the two values computed per plan.
  EXPECT_EQ(keys_of(list[0]),
            plus(PLAN_COLUMNS, {"reg", "short_name", "sector", "job_title", "operacoes", "ultima"}));
  EXPECT_EQ(list[0]["id"], ended);
  EXPECT_EQ(list[0]["operacoes"], 0);
  EXPECT_EQ(list[0]["ultima"], nullptr);  // every item cancelled
  EXPECT_EQ(list[1]["id"], vale);
  EXPECT_EQ(list[1]["operacoes"], 3);
  // Compared with the items themselves. The three operations only shift single installments
  // between March and April, so the last month is still May.
  EXPECT_EQ(list[1]["ultima"], connect().text_value("SELECT MAX(competence) FROM scheduled_items WHERE plan_id=?",
                                                    {vale})
                                 .value());
  EXPECT_EQ(list[2]["id"], rent);
  EXPECT_EQ(list[2]["reg"], "77");
  EXPECT_EQ(list[2]["sector"], "Bar");
  EXPECT_EQ(list[2]["ultima"], nullptr);  // nothing scheduled yet
  // Checks that joining the employee's data has not overwritten a plan column of the same name,
  // such as id.
  Json row = *connect().row("SELECT * FROM plans WHERE id=?", {rent});
  for (const std::string& column : PLAN_COLUMNS) EXPECT_EQ(list[2][column], row[column]) << column;
}

}  // namespace
