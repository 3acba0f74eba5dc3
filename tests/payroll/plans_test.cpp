/*
 * Drives create_plan of the payroll book against a SQL database and checks the reply, the stored
 * rows and the audit text, or else the refusal message. Requests are built as Json, mostly through
 * fixture helpers that fill in defaults, and the results are read back with SQL instead of through
 * the book. Several tests dump the database before a refused request and compare it afterwards, so
 * a partly written plan would show. Together they follow a request from its field checks, through
 * the closed month and the employee lookup, to the items scheduled month by month.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/payroll.h"
#include "payroll/validation.h"
#include "support/month_records.h"
#include "support/refusal.h"

namespace {

using testsupport::message_of;

const std::string MONTH(payroll::MSG_COMPETENCIA);
const std::string MONEY(payroll::MSG_VALOR);
// The prefix belongs to the compared text, so the same sentence arriving without it fails the
// test. That keeps a clash with stored state distinct from a refusal of the request itself.
const std::string CLOSED = "CONFLICT: Competência fechada. Reabra a folha antes de alterar valores.";
const std::string OVERLAP = "CONFLICT: Já existe recorrência sobreposta para essa pessoa e rubrica.";

class Plans : public testsupport::MonthTest {
 protected:
  // Runs before each test, so ana is a valid id in every test body. The number 1234 comes back in
  // the audit text that the splitting test expects.
  void SetUp() override { ana = insert_employee("1234", "Ana"); }

  // The defaults describe a valid advance except for amount_cents and count, which the caller has
  // to supply. Keys in extra overwrite the defaults, so a test can also replace the employee or
  // the start month.
  Json advance(const Json& extra) {
    Json p = {{"employee_id", ana}, {"rubric", "vale"}, {"kind", "installment"}, {"start_month", "2025-03"}};
    p.update(extra);
    return book().create_plan(p);
  }
  // The end is Json and not a string, so that callers can send null, false or an empty string as
  // well as a month.
  Json recurring(std::int64_t eid, const std::string& rubric, const std::string& start, const Json& end) {
    return book().create_plan({{"employee_id", eid},
                               {"rubric", rubric},
                               {"kind", "recurring"},
                               {"start_month", start},
                               {"amount_cents", 5000},
                               {"end_month", end}});
  }
  // The row is dereferenced unchecked, so id has to belong to a stored plan.
  Json plan_row(std::int64_t id) { return *connect().row("SELECT * FROM plans WHERE id=?", {id}); }
  std::vector<Json> items_of(std::int64_t id) {
    // The number puts an advance's items in installment order. A recurring plan's items carry
    // number 0, which leaves the month to decide the order.
    return connect().rows(
        "SELECT competence,cents,installment_no,installment_total,state,reason,comp_original FROM scheduled_items "
        "WHERE plan_id=? ORDER BY installment_no,competence",
        {id});
  }
  std::string last_audit() {
    // The highest id is taken as the newest row. Action and detail are joined so that one
    // comparison covers both, and an empty table gives an empty string.
    auto row = connect().row("SELECT action,detail FROM audits ORDER BY id DESC LIMIT 1");
    return row ? (*row)["action"].get<std::string>() + ": " + (*row)["detail"].get<std::string>() : "";
  }
  std::int64_t audits() { return count("SELECT COUNT(*) FROM audits"); }

  std::int64_t ana = 0;
};

// In "total" mode the amount is divided by the count and the remaining cents go one each to the
// first installments: 100 over 7 is 14 with 2 left, hence 15, 15 and five times 14. In "each" mode
// the amount is repeated, so 250 four times totals 1000.
TEST_F(Plans, SplitsAnAdvanceWithTheLeftOverCentsOnTheFirstInstallments) {
  struct Case {
    const char* mode;  // nullptr: key absent, "total" by default
    std::int64_t amount, count;
    const char* start;
    std::vector<std::int64_t> installments;
    std::int64_t total;
    const char* end;
  } cases[] = {
      {nullptr, 1000, 3, "2025-03", {334, 333, 333}, 1000, "2025-05"},
      {"total", 100, 7, "2025-03", {15, 15, 14, 14, 14, 14, 14}, 100, "2025-09"},
      {"each", 250, 4, "2025-03", {250, 250, 250, 250}, 1000, "2025-06"},
      {"total", 7, 7, "2025-03", {1, 1, 1, 1, 1, 1, 1}, 7, "2025-09"},
      {"total", 999, 1, "2025-03", {999}, 999, "2025-03"},
      {"total", 1000, 3, "2025-11", {334, 333, 333}, 1000, "2026-01"},  // across the year
  };
  for (const Case& c : cases) {
    Json extra = {{"amount_cents", c.amount}, {"count", c.count}, {"start_month", c.start},
                  {"end_month", "13/2025"}};  // an advance's end comes from its count, never from the request
    // The key is added only when a mode is given, because an absent key and a null one differ:
    // absent means "total", while null is refused in a later test.
    if (c.mode) extra["amount_mode"] = c.mode;
    Json result = advance(extra);
    const std::int64_t id = result["plan_id"];
    // The whole reply is compared, so an additional key would fail as surely as a wrong value.
    EXPECT_EQ(result, (Json{{"ok", true}, {"plan_id", id}, {"installments", c.installments}})) << c.amount;

    Json row = plan_row(id);
    EXPECT_EQ(row["amount_cents"], c.amount);  // as typed, whichever the mode
    EXPECT_EQ(row["total_cents"], c.total);
    EXPECT_EQ(row["installments"], c.count);
    EXPECT_EQ(row["end_month"], c.end);
    EXPECT_EQ(row["kind"], "installment");

    std::vector<Json> items = items_of(id);
    // This has to stop the test on a mismatch, because the loop below indexes both vectors up to
    // the size of one of them.
    ASSERT_EQ(items.size(), c.installments.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
      // Installment k falls k months after the start, so the third one of an advance starting in
      // 2025-11 lands in 2026-01.
      const std::string m = payroll::next_month(c.start, static_cast<std::int64_t>(k));
      EXPECT_EQ(items[k], (Json{{"competence", m},
                                {"cents", c.installments[k]},
                                {"installment_no", k + 1},
                                {"installment_total", c.count},
                                {"state", "posted"},
                                {"reason", ""},
                                {"comp_original", m}}));
    }
    EXPECT_EQ(last_audit(), "Programação criada: #" + std::to_string(id) + " | 1234 | vale | installment | " +
                                c.start + " a " + c.end);
  }
  // The longest advance ends in the last month there is.
  EXPECT_EQ(advance({{"amount_cents", 120}, {"count", 120}, {"start_month", "2190-01"}})["installments"].size(), 120u);
  // Seven months counted from June 2199 end in December 2199. Twelve from the same start would
  // pass the year's end and are refused in a later test.
  EXPECT_EQ(advance({{"amount_cents", 700}, {"count", 7}, {"start_month", "2199-06"}})["ok"], true);
}

TEST_F(Plans, ValidatesInItsOrderBeforeTouchingTheDatabase) {
  // Every key starts wrong; mending them one at a time shows which check comes next.
  Json p = {{"note", nullptr}, {"amount_mode", "cada"}, {"count", 121}};
  // Each step mends one key and names the complaint that should come next. With the employee set
  // to 999, for example, the missing start month is reported, which shows that the id's form is
  // checked early and its existence last.
  struct Step {
    const char* key;
    Json value;
    std::string message;
  } steps[] = {
      {"employee_id", 999, MONTH},  // the employee is looked up only under the lock
      {"start_month", "2025-03", MONEY},
      {"amount_cents", 1000, "Descrição: texto inválido."},
      {"note", "  Vale\tde \n março ", "Rubrica não programável."},
      {"rubric", "vale", "Tipo de programação inválido."},
      {"kind", "installment", "Escolha de 1 a 120 parcelas."},
      {"count", 3, "Modo de parcelamento inválido."},
      {"amount_mode", "each", "Funcionário não encontrado."},
  };
  const std::string before = dump();
  EXPECT_EQ(message_of([&] { book().create_plan(p); }), "Funcionário inválido.");
  // The request keeps the mended keys from one step to the next, so the order of the rows is the
  // order of the checks. Moving a row would change the message expected from its neighbours.
  for (const Step& s : steps) {
    p[s.key] = s.value;
    EXPECT_EQ(message_of([&] { book().create_plan(p); }), s.message) << s.key;
  }
  EXPECT_EQ(dump(), before);
  // The unknown employee was the last obstacle, so the same request now succeeds. Its note is
  // stored with outer blanks removed and inner runs of whitespace reduced to one space, and 3
  // installments of 1000 make the total 3000.
  p["employee_id"] = ana;
  const std::int64_t id = book().create_plan(p)["plan_id"];
  EXPECT_EQ(plan_row(id)["note"], "Vale de março");
  EXPECT_EQ(plan_row(id)["total_cents"], 3000);
}

TEST_F(Plans, RefusesEachBadValueWithItsMessage) {
  const std::string note161(161, 'x');
  // A count of zero, a negative one or one that is not a JSON integer gets a different message
  // from 121, which is an integer but too large. The value 3.0 is refused too, although it is
  // whole. In "each" mode the product counts: twice LIMIT is refused even though LIMIT alone is
  // within range.
  struct Case {
    Json extra;
    std::string message;
  } cases[] = {
      {{{"employee_id", "1"}}, "Funcionário inválido."},
      {{{"employee_id", true}}, "Funcionário inválido."},
      {{{"employee_id", 0}}, "Funcionário inválido."},
      {{{"start_month", "03/2025"}}, MONTH},
      {{{"amount_cents", 0}}, MONEY},
      {{{"amount_cents", 10.5}}, MONEY},
      {{{"amount_cents", "100"}}, MONEY},
      {{{"amount_cents", payroll::LIMIT + 1}}, MONEY},
      {{{"note", note161}}, "Descrição: preencha um texto válido."},
      {{{"rubric", "saldo_neg"}}, "Rubrica não programável."},
      {{{"rubric", "inexistente"}}, "Rubrica não programável."},
      {{{"rubric", nullptr}}, "Rubrica não programável."},
      {{{"kind", "Installment"}}, "Tipo de programação inválido."},
      {{{"rubric", "aluguel"}, {"count", "x"}}, "O parcelamento está disponível somente em Vales."},
      {{{"count", 0}}, "Quantidade de parcelas inválido."},
      {{{"count", "3"}}, "Quantidade de parcelas inválido."},
      {{{"count", true}}, "Quantidade de parcelas inválido."},
      {{{"count", 3.0}}, "Quantidade de parcelas inválido."},
      {{{"count", -2}}, "Quantidade de parcelas inválido."},
      {{{"amount_mode", nullptr}}, "Modo de parcelamento inválido."},
      {{{"amount_mode", "each"}, {"amount_cents", payroll::LIMIT}, {"count", 2}}, MONEY},
      {{{"amount_cents", 5}, {"count", 7}}, "Cada parcela precisa ter pelo menos um centavo."},
      {{{"start_month", "2199-06"}, {"count", 12}}, MONTH},  // the last installment would fall in 2200-05
      {{{"kind", "recurring"}, {"end_month", "2025-13"}}, MONTH},
      {{{"kind", "recurring"}, {"end_month", true}}, MONTH},
      {{{"kind", "recurring"}, {"end_month", "2025-02"}}, "Competência final anterior à inicial."},
  };
  const std::string before = dump();
  for (const Case& c : cases) {
    // This base request is valid, so the refusal comes from the keys a row overrides. Five cents
    // over seven installments, for example, would leave two of them with nothing.
    Json p = {{"employee_id", ana}, {"rubric", "vale"},       {"kind", "installment"},
              {"start_month", "2025-03"}, {"amount_cents", 1000}, {"count", 3}};
    p.update(c.extra);
    EXPECT_EQ(message_of([&] { book().create_plan(p); }), c.message) << c.extra;
  }
  EXPECT_EQ(dump(), before);
}

TEST_F(Plans, AClosedMonthStopsThePlanUnderTheLockOnly) {
  // Both start months used below are closed, so whichever check runs first decides the message.
  close_with("2199-06", Json::object(), "2024-05-31T10:00:00-03:00");
  close_with("2025-03", Json::object(), "2024-05-31T10:00:00-03:00");
  // An advance running past 2199 is refused before the closed start month is looked at.
  EXPECT_EQ(message_of([&] { advance({{"start_month", "2199-06"}, {"amount_cents", 1200}, {"count", 12}}); }), MONTH);
  // A closed start month is the first stored check, before the employee.
  EXPECT_EQ(message_of([&] { advance({{"employee_id", 999}, {"amount_cents", 1000}, {"count", 3}}); }), CLOSED);
  // The unknown employee shows that a recurring plan follows the same order as an advance: the
  // closed month is reported first.
  EXPECT_EQ(message_of([&] { recurring(999, "aluguel", "2025-03", nullptr); }), CLOSED);
  // A recurring plan from an open month is not held back by a closed later month: its items
  // are scheduled month by month.
  EXPECT_EQ(message_of([&] { recurring(ana, "aluguel", "2025-02", nullptr); }), "");
}

TEST_F(Plans, AClosedInstallmentMonthLeavesEveryTableAsItWas) {
  entry(ana, "2025-03", "vale", 4000);
  plan(ana, "aluguel", "recurring", "2025-01", "", 700);  // the preparation would schedule it
  // The four installments run from 2025-03 to 2025-06, so the closed month is the third. The start
  // month is open, and the request gets past the check on it before it is refused.
  close_with("2025-05", Json::object(), "2024-05-31T10:00:00-03:00");
  const std::string before = dump();
  EXPECT_EQ(message_of([&] {
              advance({{"amount_cents", 1000}, {"count", 4}, {"replace_manual_first", true}});
            }),
            CLOSED);
  EXPECT_EQ(dump(), before);  // the manual value, the items, the plan and the audits untouched

  // A failure in a later month's preparation, after the plan, its first items and the first
  // month's preparation were written, undoes all of them too.
  {
    auto c = connect();
    // SQLite enforces foreign keys per connection, so switching them off here lets this connection
    // store a plan whose employee does not exist.
    c.exec("PRAGMA foreign_keys=OFF");
    // The orphan runs in 2025-04 alone, the second month of the two-installment advance below. The
    // first month can therefore be prepared before the failure, and May, which is closed, is not
    // reached.
    std::int64_t orphan = plan(ana, "grat", "recurring", "2025-04", "2025-04", 100);
    c.run("UPDATE plans SET employee_id=999 WHERE id=?", {orphan});
  }
  // Taken after the orphan is stored, since that row is part of the state the refused request has
  // to leave alone.
  const std::string with_orphan = dump();
  EXPECT_EQ(message_of([&] {
              advance({{"amount_cents", 1000}, {"count", 2}, {"replace_manual_first", true}});
            }),
            "Funcionário não encontrado.");
  EXPECT_EQ(dump(), with_orphan);
}

// Both ends of a plan's range are inclusive, so a stored plan ending in 2025-01 clashes with one
// starting then. The cancellation month is exclusive: cancelled from 2025-03, a plan last runs in
// 2025-02 and leaves March free, while cancelled from 2025-04 it still occupies March.
TEST_F(Plans, RecurringPlansOfOnePersonAndRubricMayNotOverlap) {
  struct Case {
    const char* name;
    const char* start;
    const char* end;
    const char* cancelled_from;
    const char* rubric;
    const char* new_start;
    Json new_end;
    bool conflict;
  } cases[] = {
      {"open plan running", "2024-01", "", "", "aluguel", "2025-03", nullptr, true},
      {"cancelled at the new start", "2024-01", "", "2025-03", "aluguel", "2025-03", nullptr, false},
      {"cancelled before the new start", "2024-01", "", "2025-01", "aluguel", "2025-03", nullptr, false},
      {"cancelled after the new start", "2024-01", "", "2025-04", "aluguel", "2025-03", nullptr, true},
      {"ended the month before", "2024-01", "2024-12", "", "aluguel", "2025-01", "", false},
      {"ends in the new start", "2024-01", "2025-01", "", "aluguel", "2025-01", "2025-01", true},
      {"starts later, new one open", "2026-01", "", "", "aluguel", "2025-03", false, true},
      {"starts after the new end", "2026-01", "", "", "aluguel", "2025-03", "2025-12", false},
      {"starts in the new end", "2025-12", "", "", "aluguel", "2025-03", "2025-12", true},
      // A plan cancelled at or before its own start never ran.
      {"cancelled at its own start", "2026-01", "", "2026-01", "aluguel", "2025-03", nullptr, false},
      {"cancelled before its own start", "2026-01", "", "2025-06", "aluguel", "2025-03", nullptr, false},
      {"cancelled after running a month", "2026-01", "", "2026-02", "aluguel", "2025-03", nullptr, true},
      {"another rubric", "2024-01", "", "", "grat", "2025-03", nullptr, false},
      {"an advance of the same rubric", "2025-01", "2025-06", "", "vale", "2025-03", nullptr, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new employee for each row keeps plans left by earlier rows out of the comparison.
    std::int64_t e = insert_employee(std::to_string(++n), "Pessoa");
    plan(e, c.rubric, c.rubric == std::string("vale") ? "installment" : "recurring", c.start, c.end, 100,
         c.cancelled_from);
    // The row's rubric is that of the stored plan. The new plan uses the same one, except that a
    // stored "grat" is paired with "aluguel" to get two different rubrics.
    const std::string rubric = c.rubric == std::string("grat") ? "aluguel" : c.rubric;
    EXPECT_EQ(message_of([&] { recurring(e, rubric, c.new_start, c.new_end); }), c.conflict ? OVERLAP : "")
        << c.name;
  }
  // Another person's plan never counts.
  plan(ana, "aluguel", "recurring", "2024-01");
  EXPECT_EQ(message_of([&] { recurring(insert_employee("77", "Outra"), "aluguel", "2025-03", nullptr); }), "");
  // Advances never overlap: two over the same months are both kept.
  advance({{"amount_cents", 1000}, {"count", 3}});
  advance({{"amount_cents", 1000}, {"count", 3}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM plans WHERE employee_id=" + std::to_string(ana) + " AND rubric='vale'"), 2);
}

TEST_F(Plans, ARecurringPlanGetsItsFirstMonthsItemAndAnOpenEnd) {
  const std::int64_t audits_before = audits();
  int n = 0;
  // Five ways of saying "no end" are accepted and stored as an empty string. The value true is not
  // among them and is refused as a bad month in an earlier test.
  for (const Json& open_end : {Json(nullptr), Json(false), Json(""), Json(0), Json::array()}) {
    const std::string reg = std::to_string(++n);
    std::int64_t e = insert_employee(reg, "Pessoa");
    // The text sent as count would be refused for an advance. A recurring plan does not read it
    // and stores 0 installments.
    Json result = book().create_plan({{"employee_id", e},
                                      {"rubric", "aluguel"},
                                      {"kind", "recurring"},
                                      {"start_month", "2025-03"},
                                      {"amount_cents", 5000},
                                      {"end_month", open_end},
                                      {"count", "ignored"}});
    const std::int64_t id = result["plan_id"];
    EXPECT_EQ(result, (Json{{"ok", true}, {"plan_id", id}, {"installments", Json::array()}}));
    Json row = plan_row(id);
    EXPECT_EQ(row["end_month"], "") << open_end;
    EXPECT_EQ(row["total_cents"], 0);
    EXPECT_EQ(row["installments"], 0);
    EXPECT_EQ(row["note"], "");
    // The item for the start month exists as soon as the plan is created, although the reply lists
    // no installments.
    EXPECT_EQ(items_of(id), (std::vector<Json>{{{"competence", "2025-03"},
                                                {"cents", 5000},
                                                {"installment_no", 0},
                                                {"installment_total", 0},
                                                {"state", "posted"},
                                                {"reason", ""},
                                                {"comp_original", "2025-03"}}}));
    EXPECT_EQ(last_audit(),
              "Programação criada: #" + std::to_string(id) + " | " + reg + " | aluguel | recurring | "
                  "2025-03 a sem data final");
  }
  // One audit row per plan: the preparations inside write none of their own.
  EXPECT_EQ(audits() - audits_before, 5);
  // A plan ending in its first month is a one-month plan.
  const std::int64_t once = recurring(ana, "grat", "2025-03", "2025-03")["plan_id"];
  EXPECT_EQ(plan_row(once)["end_month"], "2025-03");
}

TEST_F(Plans, ReplacesTheStartMonthsValueOnlyWhenAskedWithTrue) {
  struct Case {
    Json flag;
    bool replaced;
  } cases[] = {{true, true}, {"true", false}, {1, false}, {false, false}, {nullptr, false}};
  int n = 0;
  for (const Case& c : cases) {
    std::int64_t e = insert_employee(std::to_string(++n), "Pessoa");
    // Three values surround the plan: one in its month and rubric, one a month later, and one
    // under another rubric. Only the first may disappear, so three rows become two.
    entry(e, "2025-03", "aluguel", 111, "pdf");
    entry(e, "2025-04", "aluguel", 222);
    entry(e, "2025-03", "grat", 333);
    book().create_plan({{"employee_id", e},
                        {"rubric", "aluguel"},
                        {"kind", "recurring"},
                        {"start_month", "2025-03"},
                        {"amount_cents", 5000},
                        {"replace_manual_first", c.flag}});
    const std::string where = " FROM entries WHERE employee_id=" + std::to_string(e);
    // The expected count is the negated flag: 0 when the value was replaced and 1 when it was
    // kept.
    EXPECT_EQ(count("SELECT COUNT(*)" + where + " AND competence='2025-03' AND rubric='aluguel'"), !c.replaced)
        << c.flag;
    EXPECT_EQ(count("SELECT COUNT(*)" + where), c.replaced ? 2 : 3) << c.flag;
  }
}

TEST_F(Plans, HoldsTheInstallmentsOfTheMonthsOnInssLeave) {
  // The leave starts and ends in mid-month, yet both April and May are held whole. The held
  // installments keep their place and amount, and the plan is not extended.
  absence(ana, "inss", "2025-04-10", "2025-05-20");
  Json result = advance({{"amount_cents", 400}, {"count", 4}});
  EXPECT_EQ(result["installments"], (Json{100, 100, 100, 100}));
  std::vector<std::string> states;
  for (const Json& item : items_of(result["plan_id"]))
    states.push_back(item["competence"].get<std::string>() + " " + item["state"].get<std::string>() + " " +
                     item["reason"].get<std::string>());
  // The posted entries end in a blank because their reason is empty.
  EXPECT_EQ(states, (std::vector<std::string>{"2025-03 posted ", "2025-04 held Afastado INSS",
                                              "2025-05 held Afastado INSS", "2025-06 posted "}));
}

TEST_F(Plans, AFreelancerHasNoRecurringSalary) {
  std::int64_t free = insert_employee("9", "Free", "FREELANCER", 15000);
  // A refusal about the contract, not a clash with stored state.
  EXPECT_EQ(message_of([&] { recurring(free, "salary", "2025-03", nullptr); }),
            "Freelancer usa diárias, não salário recorrente.");
  // Contract and rubric have to meet for the refusal: a freelancer may have another recurring
  // rubric, and Ana may have a recurring salary.
  EXPECT_EQ(message_of([&] { recurring(free, "grat", "2025-03", nullptr); }), "");
  EXPECT_EQ(message_of([&] { recurring(ana, "salary", "2025-03", nullptr); }), "");
}

}  // namespace
