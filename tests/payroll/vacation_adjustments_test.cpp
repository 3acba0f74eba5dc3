/*
 * Checks how a vacation changes the pay of the months it touches: which credits are cut or paid
 * early, which debits move to the payment month, and what the net vacation amount becomes. The
 * tests store plans, items and vacation rows through inherited helpers, then call the book's
 * calculation steps directly on a connection. Day counting, the base setting and the listing of a
 * month's plan values are also checked alone. Amounts are integer cents, and many expectations are
 * exact text, so order counts as much as value.
 */
#include <gtest/gtest.h>

#include "common/json_text.h"
#include "payroll/payroll.h"
#include "support/month_records.h"

namespace {

using testsupport::MonthTest;

// The calling helpers obtain a book from the inherited fixture and hand it a callback, so the
// method under test runs on the connection that db supplies.
class VacationAdjustments : public MonthTest {
 protected:
  // Loads the vacation row and passes it to _calc_ferias on the same connection. The row is
  // dereferenced, so the id must come from a vacation stored earlier in the test. The base is an
  // argument and is not read from the settings here.
  Json calc(std::int64_t vacation_id, const std::string& base = "30") {
    Payroll book = this->book();
    return book.db(false, [&](Payroll::Connection& c) {
      auto f = c.row("SELECT * FROM ferias WHERE id=?", {vacation_id});
      return book._calc_ferias(c, *f, base);
    });
  }
  // Keeps the order in which the book lists the values, because the test that uses this compares
  // it too.
  Json occurrences(std::int64_t eid, const std::string& comp) {
    Payroll book = this->book();
    return book.db(false, [&](Payroll::Connection& c) { return book._ocorrencias(c, eid, comp); });
  }
  std::string base() {
    Payroll book = this->book();
    return book.db(false, [&](Payroll::Connection& c) { return book._base_ferias(c); });
  }
  // The adjustments as "competence rubric cents label" lines.
  static std::vector<std::string> lines(const Json& ajustes) {
    // Flattening to text lets one comparison cover order, month, sign and label. A positive amount
    // adds the rubric to that month and a negative one takes it back.
    std::vector<std::string> out;
    for (const Json& a : ajustes)
      out.push_back(a["competence"].get<std::string>() + " " + a["rubric"].get<std::string>() + " " +
                    std::to_string(a["cents"].get<std::int64_t>()) + " " + a["label"].get<std::string>());
    return out;
  }
};

TEST_F(VacationAdjustments, ReproducesTheWorkedExample) {
  std::int64_t eid = insert_employee("1", "Ana");
  // The vacation covers July 10 to 31 and August 1 to 8. On the 30-day base that leaves 9 worked
  // days in July and 30 - 8 = 22 in August, so the 30000 credit is worth 9000 and 22000, and the
  // adjustments carry the differences, -21000 and -8000.
  plan(eid, "grat", "recurring", "2025-01", "", 30000);
  plan(eid, "aluguel", "recurring", "2025-01", "", 50000);
  // Five installments from June put 1/5 in June, 2/5 in July and 3/5 in August. June is the
  // payment month, so 1/5 is already in place and the next two have to move.
  installments(eid, "vale", "2025-06", 5, 10000);
  Json result = calc(vacation(eid, "2025-07-10", "2025-08-08", "2025-06", 400000, 50000));

  // Lines run month by month, and by plan within a month. A moved debit is a pair, positive in
  // June and negative in the month it came from; the two halves sum to zero, so the employee is
  // not charged twice.
  EXPECT_EQ(lines(result["ajustes"]), (std::vector<std::string>{
                                          "2025-07 grat -21000 Gratificação: proporcional 9/30 (férias)",
                                          "2025-06 aluguel 50000 Aluguel de 07/2025 (antecipado nas férias)",
                                          "2025-07 aluguel -50000 Aluguel: já descontado nas férias (06/2025)",
                                          "2025-06 vale 10000 Vales 2/5 de 07/2025 (antecipado nas férias)",
                                          "2025-07 vale -10000 Vales 2/5: já descontado nas férias (06/2025)",
                                          "2025-08 grat -8000 Gratificação: proporcional 22/30 (férias)",
                                          "2025-06 aluguel 50000 Aluguel de 08/2025 (antecipado nas férias)",
                                          "2025-08 aluguel -50000 Aluguel: já descontado nas férias (06/2025)",
                                          "2025-06 vale 10000 Vales 3/5 de 08/2025 (antecipado nas férias)",
                                          "2025-08 vale -10000 Vales 3/5: já descontado nas férias (06/2025)",
                                      }));
  // The whole record, key order included.
  result.erase("ajustes");
  // The net is gross less deductions less debits: 400000 - 50000 - 3 * (50000 + 10000) = 170000.
  // June's own debits are part of that total but have antecipado false, since they were due in the
  // payment month anyway.
  EXPECT_EQ(json_text::dumps(result),
            R"({"debitos": [)"
            R"({"plan_id": 2, "rubric": "aluguel", "kind": "debit", "tipo": "recurring", "cents": 50000, "label": "Aluguel", "competence": "2025-06", "antecipado": false}, )"
            R"({"plan_id": 3, "rubric": "vale", "kind": "debit", "tipo": "installment", "cents": 10000, "label": "Vales 1/5", "competence": "2025-06", "antecipado": false}, )"
            R"({"plan_id": 2, "rubric": "aluguel", "kind": "debit", "tipo": "recurring", "cents": 50000, "label": "Aluguel", "competence": "2025-07", "antecipado": true}, )"
            R"({"plan_id": 3, "rubric": "vale", "kind": "debit", "tipo": "installment", "cents": 10000, "label": "Vales 2/5", "competence": "2025-07", "antecipado": true}, )"
            R"({"plan_id": 2, "rubric": "aluguel", "kind": "debit", "tipo": "recurring", "cents": 50000, "label": "Aluguel", "competence": "2025-08", "antecipado": true}, )"
            R"({"plan_id": 3, "rubric": "vale", "kind": "debit", "tipo": "installment", "cents": 10000, "label": "Vales 3/5", "competence": "2025-08", "antecipado": true}], )"
            R"("creditos_antecipados": [], "creditos_proporcionais": [)"
            R"({"plan_id": 1, "rubric": "grat", "kind": "credit", "tipo": "recurring", "cents": 30000, "label": "Gratificação", "competence": "2025-07", "dias": 9, "total": 30, "proporcional": 9000}, )"
            R"({"plan_id": 1, "rubric": "grat", "kind": "credit", "tipo": "recurring", "cents": 30000, "label": "Gratificação", "competence": "2025-08", "dias": 22, "total": 30, "proporcional": 22000}], )"
            R"("competencias": ["2025-06", "2025-07", "2025-08"], "dias_trabalhados_saida": 30, "base": "30", )"
            R"("liquido_cents": 170000, "debitos_cents": 180000, "antecipados_cents": 0})");
}

TEST(VacationWorkedDays, CountsUnderBothBases) {
  struct Case {
    const char* comp;
    const char* ini;
    const char* fim;
    // Worked days and month length, first on the 30-day base and then on the calendar month.
    std::pair<int, int> thirty, real;
  } cases[] = {
      {"2025-02", "2025-02-10", "2025-03-05", {9, 30}, {9, 28}},
      {"2025-02", "2025-01-25", "2025-02-10", {20, 30}, {18, 28}},
      {"2028-02", "2028-01-25", "2028-02-10", {20, 30}, {19, 29}},
      {"2025-02", "2025-02-01", "2025-03-02", {0, 30}, {0, 28}},
      {"2025-01", "2025-01-31", "2025-02-19", {30, 30}, {30, 31}},
      {"2025-07", "2025-07-01", "2025-07-30", {0, 30}, {1, 31}},
      {"2025-07", "2025-07-02", "2025-07-31", {1, 30}, {1, 31}},
      {"2025-06", "2025-07-01", "2025-07-30", {30, 30}, {30, 30}},
      {"2024-02", "2024-02-20", "2024-02-29", {19, 30}, {19, 29}},
  };
  // On the 30-day base the 31st counts neither as worked nor as taken, and a vacation that reaches
  // the end of February runs through day 30. So February 10 to March 5 leaves 9 days, not 30 - 19
  // = 11, and July 2 to 31 leaves 1, not 30 - 30 = 0. The calendar count is the month length less
  // the vacation days inside it: 28 - 19 = 9.
  for (const Case& c : cases) {
    EXPECT_EQ(Payroll::_dias_comp(c.comp, c.ini, c.fim, "30"), c.thirty) << c.comp << " " << c.ini;
    EXPECT_EQ(Payroll::_dias_comp(c.comp, c.ini, c.fim), c.thirty) << "default base";
    EXPECT_EQ(Payroll::_dias_comp(c.comp, c.ini, c.fim, "mes"), c.real) << c.comp << " " << c.ini;
    EXPECT_EQ(Payroll::_dias_comp(c.comp, c.ini, c.fim, "MES"), c.thirty) << "only \"mes\" is the real month";
  }
}

TEST_F(VacationAdjustments, ReadsTheBaseSetting) {
  EXPECT_EQ(base(), "30");  // no row at all
  struct Case {
    const char* stored;
    const char* expected;
  } cases[] = {{"mes", "mes"}, {"\"mes\"", "mes"}, {"\"\"mes", "mes"}, {"30", "30"},   {"\"30\"", "30"},
               {"MES", "30"},  {" mes", "30"},      {"31", "30"},        {"", "30"},     {"\"", "30"}};
  // Leading and surrounding quotes are dropped, but spaces and case are not forgiven. What is then
  // not exactly mes falls back to 30, so a stored 31 yields the default and not a 31-day base.
  for (const Case& c : cases) {
    setting("ferias_base", c.stored);
    EXPECT_EQ(base(), c.expected) << c.stored;
  }
}

TEST_F(VacationAdjustments, ListsTheLivePlanValuesOfAMonth) {
  std::int64_t eid = insert_employee("1", "Ana");
  std::int64_t other = insert_employee("2", "Bia");
  // There is no July item for this recurring plan, so it is listed with the plan's own amount.
  std::int64_t unprepared = plan(eid, "grat", "recurring", "2025-01", "", 100);
  std::int64_t prepared = plan(eid, "bonif", "recurring", "2025-07", "2025-07", 200);
  // The item's amount wins over the plan's: 250 is listed, not 200.
  item(prepared, "2025-07", 250);
  // A held item hides its plan for the month; the list does not fall back to the plan's 300.
  item(plan(eid, "passage", "recurring", "2025-01", "", 300), "2025-07", 300, 0, 0, "held", "Férias");
  std::int64_t moved = plan(eid, "vale", "installment", "2025-06", "2025-10", 1000);
  // Stored as 3/5 and then 2/5, but expected with 2/5 first, so insertion order does not decide.
  // The August item must stay out of July's list.
  item(moved, "2025-07", 1000, 3, 5);
  item(moved, "2025-07", 400, 2, 5);
  item(moved, "2025-08", 1000, 4, 5);
  item(plan(eid, "other1", "installment", "2025-07", "2025-07", 50), "2025-07", 50, 1, 1, "cancelled");
  // Neither this plan, with 2025-07 as its last argument, nor the next, which ends in June, may
  // appear in July.
  plan(eid, "aluguel", "recurring", "2025-01", "", 500, "2025-07");
  plan(eid, "other2", "recurring", "2025-01", "2025-06", 600);
  // A released item counts in full, unlike a held or cancelled one.
  item(plan(eid, "comp_mes", "recurring", "2025-01", "", 700), "2025-07", 700, 0, 0, "released", "Liberado manualmente");
  // An unknown rubric is still listed, with a null kind and its own code as the label.
  std::int64_t unknown = plan(eid, "xyz", "recurring", "2025-07", "", 800);
  plan(other, "grat", "recurring", "2025-01", "", 900);

  // Parsing the expectation and dumping it again removes its line breaks, leaving content and
  // order to compare. The comp_mes plan was inserted just before xyz, hence its id of unknown - 1.
  Json expected = Json::parse(fmt::format(
      R"([{{"plan_id": {}, "rubric": "grat", "kind": "credit", "tipo": "recurring", "cents": 100, "label": "Gratificação"}},
          {{"plan_id": {}, "rubric": "bonif", "kind": "credit", "tipo": "recurring", "cents": 250, "label": "Bonificação"}},
          {{"plan_id": {}, "rubric": "vale", "kind": "debit", "tipo": "installment", "cents": 400, "label": "Vales 2/5"}},
          {{"plan_id": {}, "rubric": "vale", "kind": "debit", "tipo": "installment", "cents": 1000, "label": "Vales 3/5"}},
          {{"plan_id": {}, "rubric": "comp_mes", "kind": "debit", "tipo": "recurring", "cents": 700, "label": "Compras do mês"}},
          {{"plan_id": {}, "rubric": "xyz", "kind": null, "tipo": "recurring", "cents": 800, "label": "xyz"}}])",
      unprepared, prepared, moved, moved, unknown - 1, unknown));
  EXPECT_EQ(json_text::dumps(occurrences(eid, "2025-07")), json_text::dumps(expected));
}

TEST_F(VacationAdjustments, PaysInAdvanceTheCreditsOfAMonthWithoutWorkedDays) {
  std::int64_t eid = insert_employee("1", "Ana");
  plan(eid, "grat", "recurring", "2025-01", "", 30000);
  // July 1 to 30 fills a 30-day month. With no worked day left to earn a share of the credit, the
  // whole 30000 moves to June instead of being cut.
  std::int64_t id = vacation(eid, "2025-07-01", "2025-07-30", "2025-06");

  Json thirty = calc(id, "30");
  EXPECT_EQ(lines(thirty["ajustes"]), (std::vector<std::string>{
                                          "2025-06 grat 30000 Gratificação de 07/2025 (antecipado nas férias)",
                                          "2025-07 grat -30000 Gratificação: pago antecipado nas férias",
                                      }));
  ASSERT_EQ(thirty["creditos_antecipados"].size(), 1u);
  EXPECT_EQ(thirty["creditos_antecipados"][0]["competence"], "2025-07");
  EXPECT_EQ(thirty["antecipados_cents"], 30000);
  // Gross and deductions were not entered, so the net is the advanced credit alone.
  EXPECT_EQ(thirty["liquido_cents"], 30000);
  EXPECT_EQ(thirty["dias_trabalhados_saida"], 30);

  // Under the real month July 31 is worked, so July's credit is cut instead.
  Json real = calc(id, "mes");
  EXPECT_EQ(lines(real["ajustes"]),
            (std::vector<std::string>{"2025-07 grat -29032 Gratificação: proporcional 1/31 (férias)"}));
  // 30000 * 1 / 31 is 967.74, rounded to 968; the adjustment is the rest, 968 - 30000 = -29032.
  EXPECT_EQ(real["creditos_proporcionais"][0]["proporcional"], 968);
  EXPECT_EQ(real["antecipados_cents"], 0);
  EXPECT_EQ(real["dias_trabalhados_saida"], 30);  // the payment month precedes the start, under "mes" too
  EXPECT_EQ(real["base"], "mes");
}

TEST_F(VacationAdjustments, KeepsInThePaymentMonthTheCreditsOfAFullyTakenPaymentMonth) {
  std::int64_t eid = insert_employee("1", "Ana");
  plan(eid, "grat", "recurring", "2025-01", "", 30000);
  plan(eid, "aluguel", "recurring", "2025-01", "", 50000);
  // The payment month is the vacation month, so there is nowhere to move anything: the credit is
  // listed as advanced but produces no adjustment lines and adds nothing to antecipados_cents.
  Json result = calc(vacation(eid, "2025-02-01", "2025-02-28", "2025-02", 100000, 10000));
  EXPECT_EQ(result["ajustes"], Json::array());
  EXPECT_EQ(result["creditos_antecipados"].size(), 1u);
  EXPECT_EQ(result["antecipados_cents"], 0);
  EXPECT_EQ(result["dias_trabalhados_saida"], 0);
  EXPECT_EQ(result["debitos"][0]["antecipado"], false);
  // The rent is February's own debit and still lowers the net; the 30000 credit takes no part in
  // it.
  EXPECT_EQ(result["liquido_cents"], 100000 - 10000 - 50000);
  EXPECT_EQ(result["competencias"], Json::array({"2025-02"}));
}

TEST_F(VacationAdjustments, CutsCreditsInProportionRoundingHalfToEven) {
  std::int64_t a = insert_employee("1", "Ana");
  // Half of 1001 is 500.5, which rounds to 500, and half of 1003 is 501.5, which rounds to 502.
  // The cut is the amount less the rounded share, so both lose 501. Rounding halves up would cut
  // the first by 500.
  plan(a, "grat", "recurring", "2025-01", "", 1001);
  plan(a, "bonif", "recurring", "2025-01", "", 1003);
  EXPECT_EQ(lines(calc(vacation(a, "2025-06-16", "2025-07-15", "2025-06"))["ajustes"]),
            (std::vector<std::string>{
                "2025-06 grat -501 Gratificação: proporcional 15/30 (férias)",
                "2025-06 bonif -501 Bonificação: proporcional 15/30 (férias)",
                "2025-07 grat -501 Gratificação: proporcional 15/30 (férias)",
                "2025-07 bonif -501 Bonificação: proporcional 15/30 (férias)",
            }));

  std::int64_t b = insert_employee("2", "Bia");
  plan(b, "passage", "recurring", "2025-01", "", 1);
  // One cent shows both extremes. In June 29/30 rounds up to 1, and the cut of 0 still gets its
  // line; in July 2/30 rounds to 0 and the whole cent is cut.
  Json tiny = calc(vacation(b, "2025-06-30", "2025-07-28", "2025-06"));
  EXPECT_EQ(lines(tiny["ajustes"]), (std::vector<std::string>{
                                        "2025-06 passage 0 Passagem: proporcional 29/30 (férias)",
                                        "2025-07 passage -1 Passagem: proporcional 2/30 (férias)",
                                    }));
  EXPECT_EQ(tiny["creditos_proporcionais"][0]["proporcional"], 1);
  EXPECT_EQ(tiny["dias_trabalhados_saida"], 29);

  // A mostly worked later month: its debit still moves to the payment month, its credit is cut.
  std::int64_t c = insert_employee("3", "Caio");
  plan(c, "grat", "recurring", "2025-01", "", 30000);
  plan(c, "aluguel", "recurring", "2025-01", "", 50000);
  // June keeps 30000 * 3 / 30 = 3000. July keeps 30000 * 29 / 31 = 28064.52, rounded to 28065, and
  // loses 1935. The rent moves whole, because debits are not prorated by worked days.
  EXPECT_EQ(lines(calc(vacation(c, "2025-06-04", "2025-07-02", "2025-06"), "mes")["ajustes"]),
            (std::vector<std::string>{
                "2025-06 grat -27000 Gratificação: proporcional 3/30 (férias)",
                "2025-07 grat -1935 Gratificação: proporcional 29/31 (férias)",
                "2025-06 aluguel 50000 Aluguel de 07/2025 (antecipado nas férias)",
                "2025-07 aluguel -50000 Aluguel: já descontado nas férias (06/2025)",
            }));
}

TEST_F(VacationAdjustments, MovesEachItemOfAMonthAndSkipsHeldAndUnknownKinds) {
  std::int64_t eid = insert_employee("1", "Ana");
  // The plan spans June to September, but it has items in July alone. June and August list no
  // vale, so an installment plan without an item in the month adds nothing, unlike a recurring
  // one.
  std::int64_t vale = plan(eid, "vale", "installment", "2025-06", "2025-09", 10000);
  item(vale, "2025-07", 10000, 2, 5);
  item(vale, "2025-07", 10000, 3, 5);  // anticipated into July
  std::int64_t held = plan(eid, "aluguel", "recurring", "2025-01", "", 50000);
  item(held, "2025-07", 50000, 0, 0, "held", "Férias");
  plan(eid, "xyz", "recurring", "2025-01", "", 2000);  // a rubric the book does not know: a credit

  // The kind of xyz is null and it is treated as a credit: 2000 * 9 / 30 = 600 cuts 1400 in July,
  // and 2000 * 22 / 30 rounds to 1467 and cuts 533 in August. The rent held in July moves from
  // August only.
  Json result = calc(vacation(eid, "2025-07-10", "2025-08-08", "2025-06"));
  EXPECT_EQ(lines(result["ajustes"]), (std::vector<std::string>{
                                          "2025-06 vale 10000 Vales 2/5 de 07/2025 (antecipado nas férias)",
                                          "2025-07 vale -10000 Vales 2/5: já descontado nas férias (06/2025)",
                                          "2025-06 vale 10000 Vales 3/5 de 07/2025 (antecipado nas férias)",
                                          "2025-07 vale -10000 Vales 3/5: já descontado nas férias (06/2025)",
                                          "2025-07 xyz -1400 xyz: proporcional 9/30 (férias)",
                                          "2025-06 aluguel 50000 Aluguel de 08/2025 (antecipado nas férias)",
                                          "2025-08 aluguel -50000 Aluguel: já descontado nas férias (06/2025)",
                                          "2025-08 xyz -533 xyz: proporcional 22/30 (férias)",
                                      }));
  // June's own debit (the held July item aside) and the later ones; the gross pay not entered yet.
  EXPECT_EQ(result["debitos_cents"], 50000 + 10000 + 10000 + 50000);
  // With a gross of zero the net goes below zero and is not clamped.
  EXPECT_EQ(result["liquido_cents"], -120000);
}

}  // namespace
