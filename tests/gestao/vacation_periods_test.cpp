/*
 * Checks the report of vacation periods earned, taken and overdue for each employee. The report
 * gets the employees as JSON and reads their vacations through a connection, so a test first
 * registers an employee, then stores vacations, then asks for the report with the same id. Periods
 * run from the hire date up to the one that contains the reference day; days taken form one pool
 * that fills them from the oldest on, and each period's situation follows from its balance, its
 * deadline and the reference day.
 */
#include <gtest/gtest.h>

#include "gestao/gestao.h"
#include "gestao/records.h"
#include "support/month_records.h"

namespace {

using gestao_test::day;
using gestao_test::employee;
using gestao_test::lines;
using gestao_test::Strings;

// A fixed reference day keeps the day counts stable: a deadline of 2024-03-09 is -6 days away
// whenever the tests run.
const calendar::Date HOJE = day(2024, 3, 15);

// Runs the report against a test database and turns its periods into short texts. Only the id
// links the stored employee to the JSON record, so a test can vary hire date, contract or cut-off
// in the record without storing the employee again.
class GestaoVacationPeriods : public testsupport::MonthTest {
 protected:
  // Vacation records must belong to registered employees; the records the report is given
  // carry the same ids.
  std::int64_t clt(const std::string& reg) { return insert_employee(reg, "E" + reg); }

  // Connects anew for each report, so vacations stored between two calls in one test show up in
  // the second.
  Json report(const Json& employees, calendar::Date hoje = HOJE) {
    auto c = connect();
    return gestao::periodos(c, employees, hoje);
  }
  Json one(const Json& record, calendar::Date hoje = HOJE) {
    Json out = report(Json::array({record}), hoje);
    EXPECT_EQ(out.size(), 1u);
    // EXPECT_EQ does not stop the test, so an empty report has to be caught here before out[0] is
    // read.
    return out.empty() ? Json() : out[0];
  }
  // Each period as "start..end deadline gozados/saldo situacao dias".
  static Strings periods(const Json& item) {
    Strings out;
    // The suffix appears only when the key is present, so an expected text without it also checks
    // that the period was not settled by a cut-off.
    for (const Json& p : item["periodos"])
      out.push_back(fmt::format("{}..{} {} {}/{} {} {}{}", p["aquisitivo_inicio"].get<std::string>(),
                                p["aquisitivo_fim"].get<std::string>(), p["concessivo_fim"].get<std::string>(),
                                p["dias_gozados"].get<int>(), p["saldo"].get<int>(), p["situacao"].get<std::string>(),
                                p["dias_para_vencer"].get<int>(), p.contains("anterior") ? " anterior" : ""));
    return out;
  }
};

// The 29th survives only where the target year is a leap year: 2020 + 4 keeps it, while 2020 + 80
// gives 28 February because 2100 is not one. The 28th never moves up to the 29th.
TEST(GestaoPlusYears, KeepsTheDayOrFallsBackTo28February) {
  struct Case {
    calendar::Date from;
    int years;
    calendar::Date expected;
  } cases[] = {
      {day(2022, 3, 10), 2, day(2024, 3, 10)},  {day(2020, 2, 29), 1, day(2021, 2, 28)},
      {day(2020, 2, 29), 4, day(2024, 2, 29)},  {day(2020, 2, 29), 80, day(2100, 2, 28)},
      {day(2023, 2, 28), 1, day(2024, 2, 28)},  {day(2023, 12, 31), 1, day(2024, 12, 31)},
  };
  for (const Case& c : cases) EXPECT_EQ(gestao::_mais_anos(c.from, c.years), c.expected) << c.years;
}

// A period ends the day before the next anniversary and its deadline falls a year later: hired
// 2022-03-10, the first one ends 2023-03-09 and must be used by 2024-03-09. The list stops at the
// period that contains the reference day.
TEST_F(GestaoVacationPeriods, PeriodsDeadlinesAndSituationsFromTheHireDate) {
  std::int64_t id = clt("1");
  const Json item = one(employee(id, "Ana", {{"hired_on", "2022-03-10"}}));
  EXPECT_EQ(json_text::dumps(item["periodos"][0]),
            R"j({"aquisitivo_inicio": "2022-03-10", "aquisitivo_fim": "2023-03-09", "concessivo_fim": "2024-03-09", "dias_gozados": 0, "saldo": 30, "situacao": "vencido", "dias_para_vencer": -6})j");
  EXPECT_EQ(periods(item), (Strings{
                               "2022-03-10..2023-03-09 2024-03-09 0/30 vencido -6",
                               "2023-03-10..2024-03-09 2025-03-09 0/30 a_gozar 359",
                               "2024-03-10..2025-03-09 2026-03-09 0/30 em_aquisicao 724",
                           }));
  // The key order is part of the result, and quitado_ate is present as an empty text when the
  // employee has no cut-off.
  EXPECT_EQ(testsupport::keys_of(item), (Strings{"employee_id", "sem_admissao", "periodos", "situacao", "quitado_ate"}));
  EXPECT_EQ(item["employee_id"], id);
  EXPECT_EQ(item["sem_admissao"], false);
  EXPECT_EQ(item["situacao"], "vencido");
  EXPECT_EQ(item["quitado_ate"], "");
}

TEST_F(GestaoVacationPeriods, ThePoolFillsTheOldestPeriodsFirstWhereverTheVacationsFall) {
  std::int64_t id = clt("1");
  vacation(id, "2024-01-02", "2024-01-11", "2024-01");  // 10 days, in the third period
  vacation(id, "2023-06-01", "2023-06-30", "2023-06");  // 30 days
  vacation(id, "2023-08-01", "2023-08-31", "2023-08", 0, 0, 0);  // cancelled: counts nothing
  // The pool holds 30 + 10 = 40 days. The first period takes 30 and the second the remaining 10,
  // although the June 2023 vacation lies after the first period's end.
  EXPECT_EQ(periods(one(employee(id, "Ana", {{"hired_on", "2022-03-10"}}))),
            (Strings{
                "2022-03-10..2023-03-09 2024-03-09 30/0 quitado -6",  // taken in full: quitado even past the deadline
                "2023-03-10..2024-03-09 2025-03-09 10/20 a_gozar 359",
                "2024-03-10..2025-03-09 2026-03-09 0/30 em_aquisicao 724",
            }));
  EXPECT_EQ(report(Json::array({employee(id, "Ana", {{"hired_on", "2022-03-10"}})}))[0]["situacao"], "a_gozar");

  // More days than the periods can take: the running one draws too but stays in acquisition,
  // and what is left over appears nowhere.
  vacation(id, "2023-09-01", "2023-10-30", "2023-09");  // 60 days: 100 in all
  // The pool of 100 days gives 30 to each of the three periods, and the last 10 find no place.
  EXPECT_EQ(periods(one(employee(id, "Ana", {{"hired_on", "2022-03-10"}}))),
            (Strings{
                "2022-03-10..2023-03-09 2024-03-09 30/0 quitado -6",
                "2023-03-10..2024-03-09 2025-03-09 30/0 quitado 359",
                "2024-03-10..2025-03-09 2026-03-09 30/0 em_aquisicao 724",
            }));
}

// A settled period reports 30 days taken without drawing on the pool, which is why the 10 stored
// days reach the second period. The comparison is with the end of acquisition, not with the
// deadline.
TEST_F(GestaoVacationPeriods, TheCutOffSettlesPeriodsThatEndOnOrBeforeIt) {
  std::int64_t id = clt("1");
  vacation(id, "2023-06-01", "2023-06-10", "2023-06");  // 10 days go to the first unsettled period
  const Json settled = one(employee(id, "Ana", {{"hired_on", "2022-03-10"}, {"ferias_quitado_ate", "2023-03-09"}}));
  EXPECT_EQ(json_text::dumps(settled["periodos"][0]),
            R"j({"aquisitivo_inicio": "2022-03-10", "aquisitivo_fim": "2023-03-09", "concessivo_fim": "2024-03-09", "dias_gozados": 30, "saldo": 0, "situacao": "quitado", "dias_para_vencer": -6, "anterior": true})j");
  EXPECT_EQ(periods(settled)[1], "2023-03-10..2024-03-09 2025-03-09 10/20 a_gozar 359");
  EXPECT_EQ(settled["situacao"], "a_gozar");
  EXPECT_EQ(settled["quitado_ate"], "2023-03-09");

  // One day earlier the cut-off misses the period's end on 2023-03-09. The first period then draws
  // the 10 days itself, keeps a balance of 20 and is overdue.
  const Json not_settled = one(employee(id, "Ana", {{"hired_on", "2022-03-10"}, {"ferias_quitado_ate", "2023-03-08"}}));
  EXPECT_EQ(periods(not_settled)[0], "2022-03-10..2023-03-09 2024-03-09 10/20 vencido -6");
  EXPECT_EQ(not_settled["situacao"], "vencido");

  // Every period settled.
  const Json all = one(employee(id, "Ana", {{"hired_on", "2022-03-10"}, {"ferias_quitado_ate", "2025-12-31"}}));
  // The cut-off lies beyond the running period's end on 2025-03-09, so that one is settled too; a
  // late cut-off adds no further periods.
  EXPECT_EQ(all["situacao"], "quitado");
  EXPECT_EQ(all["periodos"].size(), 3u);
}

// With days still to take, a deadline from 0 to 60 days away is vencendo, 61 or more is a_gozar
// and a negative count is vencido. Acquisition includes its last day: hired 2023-03-16, the period
// is still running on 2024-03-15 and open to use on 2024-03-16.
TEST_F(GestaoVacationPeriods, SituationsAroundTheDeadlineAndTheEndOfAcquisition) {
  struct Case {
    std::string hired_on;
    calendar::Date hoje;
    std::string first;  // the first period's situation and days to the deadline
  } cases[] = {
      {"2022-05-15", HOJE, "vencendo 60"},     // deadline 2024-05-14
      {"2022-05-16", HOJE, "a_gozar 61"},
      {"2022-03-16", HOJE, "vencendo 0"},      // deadline today
      {"2022-03-15", HOJE, "vencido -1"},      // deadline yesterday
      {"2023-03-16", HOJE, "em_aquisicao 365"},  // acquisition ends today
      {"2023-03-16", day(2024, 3, 16), "a_gozar 364"},
      {"2024-03-15", HOJE, "em_aquisicao 729"},  // hired today: one period
  };
  std::int64_t id = clt("1");
  for (const Case& c : cases) {
    const Json item = one(employee(id, "Ana", {{"hired_on", c.hired_on}}), c.hoje);
    const Json& p = item["periodos"][0];
    EXPECT_EQ(p["situacao"].get<std::string>() + " " + std::to_string(p["dias_para_vencer"].get<int>()), c.first)
        << c.hired_on;
  }
  EXPECT_EQ(periods(one(employee(id, "Ana", {{"hired_on", "2024-03-15"}}))),
            Strings{"2024-03-15..2025-03-14 2026-03-14 0/30 em_aquisicao 729"});
}

// The 30 days empty the balance, but the period ends only on 2024-05-31, so it must not turn into
// quitado before then.
TEST_F(GestaoVacationPeriods, ARunningPeriodStaysInAcquisitionWhateverItDraws) {
  std::int64_t id = clt("1");
  vacation(id, "2024-01-02", "2024-01-31", "2024-01");
  const Json item = one(employee(id, "Ana", {{"hired_on", "2023-06-01"}}));
  EXPECT_EQ(periods(item), Strings{"2023-06-01..2024-05-31 2025-05-31 30/0 em_aquisicao 442"});
  EXPECT_EQ(item["situacao"], "em_aquisicao");
}

// Each start is counted from the hire date, not from the previous start, so 2024 returns to the
// 29th. The deadline is the day before the anniversary two years after the start: from 2022-02-28
// that anniversary is 2024-02-29, hence 2024-02-28 and not the 27th.
TEST_F(GestaoVacationPeriods, AHireOn29FebruaryBeginsOn28FebruaryInOtherYears) {
  std::int64_t id = clt("1");
  EXPECT_EQ(periods(one(employee(id, "Ana", {{"hired_on", "2020-02-29"}}), day(2024, 3, 1))),
            (Strings{
                "2020-02-29..2021-02-27 2022-02-27 0/30 vencido -733",
                "2021-02-28..2022-02-27 2023-02-27 0/30 vencido -368",
                "2022-02-28..2023-02-27 2024-02-28 0/30 vencido -2",
                "2023-02-28..2024-02-28 2025-02-27 0/30 a_gozar 363",
                "2024-02-29..2025-02-27 2026-02-27 0/30 em_aquisicao 728",
            }));
}

// Freelancers, inactive employees and those with a termination date are left out, even when that
// date is still to come. Someone without a hire date is kept but gets no quitado_ate key; someone
// hired tomorrow has no periods yet and counts as em_aquisicao.
TEST_F(GestaoVacationPeriods, OnlyCltEmployeesInForceAreReported) {
  std::int64_t a = clt("1"), b = clt("2"), c = clt("3"), d = clt("4"), e = clt("5");
  const Json out = report(Json::array({
      employee(a, "Free", {{"contract", "FREELANCER"}, {"hired_on", "2020-01-01"}}),
      employee(b, "Arquivado", {{"active", 0}, {"hired_on", "2020-01-01"}}),
      employee(c, "Sai depois", {{"terminated_on", "2024-12-31"}, {"hired_on", "2020-01-01"}}),
      employee(d, "Sem admissão"),
      employee(e, "Amanhã", {{"hired_on", "2024-03-16"}}),
  }));
  EXPECT_EQ(lines(out), (Strings{
                            fmt::format(R"j({{"employee_id": {}, "sem_admissao": true, "periodos": [], "situacao": "sem_admissao"}})j", d),
                            fmt::format(R"j({{"employee_id": {}, "sem_admissao": false, "periodos": [], "situacao": "em_aquisicao", "quitado_ate": ""}})j", e),
                        }));
  EXPECT_EQ(report(Json::array()), Json::array());
}

TEST_F(GestaoVacationPeriods, TheEmployeeTakesTheMostUrgentSituationOfItsPeriods) {
  std::int64_t id = clt("1");
  // 2021-05-15: first period overdue, second due soon (deadline 2024-05-14), third running.
  const Json item = one(employee(id, "Ana", {{"hired_on", "2021-05-15"}}));
  EXPECT_EQ(periods(item), (Strings{
                               "2021-05-15..2022-05-14 2023-05-14 0/30 vencido -306",
                               "2022-05-15..2023-05-14 2024-05-14 0/30 vencendo 60",
                               "2023-05-15..2024-05-14 2025-05-14 0/30 em_aquisicao 425",
                           }));
  // One overdue period decides for the whole employee, although a later one is vencendo and the
  // last still em_aquisicao.
  EXPECT_EQ(item["situacao"], "vencido");
}

}  // namespace
