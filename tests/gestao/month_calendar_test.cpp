/*
 * Checks gestao::calendario, which gathers the dated events of one month: vacations, work
 * anniversaries, notices, terminations, last installments, vacation deadlines and the closing
 * reminder. Its input comes from two sides: employees are written by hand into the month state,
 * while vacations and payment plans are rows in the test's store, tied to the state by employee
 * id. Rows must therefore be stored before calendar_of or events is called. Most tests flatten the
 * events into strings, keeping their order, so that content and sorting are checked together.
 */
#include <gtest/gtest.h>

#include "gestao/gestao.h"
#include "gestao/records.h"
#include "support/month_records.h"

namespace {

using gestao_test::day;
using gestao_test::employee;
using gestao_test::Strings;

const calendar::Date HOJE = day(2024, 3, 15);

class GestaoCalendar : public testsupport::MonthTest {
 protected:
  // Vacation rows and plans need a registered employee; the state lists what the case needs.
  std::int64_t person(const std::string& name) { return insert_employee(std::to_string(++regs_), name); }

  // The state is built here from the month and the employees alone; anything else the calendar
  // shows comes from the store or from the date passed as today.
  Json calendar_of(const std::string& m, const Json& employees = Json::array(), calendar::Date hoje = HOJE) {
    auto c = connect();
    return gestao::calendario(book(), c, Json{{"month", m}, {"employees", employees}}, hoje);
  }
  // Each event as "data tipo texto #employee_id".
  Strings events(const std::string& m, const Json& employees = Json::array(), calendar::Date hoje = HOJE) {
    Strings out;
    const Json doc = calendar_of(m, employees, hoje);
    // The id is written with dump because the closing reminder belongs to nobody, and its null
    // then prints as #null.
    for (const Json& e : doc["eventos"])
      out.push_back(e["data"].get<std::string>() + " " + e["tipo"].get<std::string>() + " " +
                    e["texto"].get<std::string>() + " #" + e["employee_id"].dump());
    return out;
  }

 private:
  // Raised before each use, so that every person in a test gets a registration number of their
  // own, starting at 1.
  int regs_ = 0;
};

// Ana has neither a hire date nor any other date, so she adds no event and the reminder on the
// last day of the month stands alone.
TEST_F(GestaoCalendar, AQuietMonthHasOnlyTheClosingReminder) {
  const Json doc = calendar_of("2024-05", Json::array({employee(person("Ana"), "Ana")}));
  EXPECT_EQ(json_text::dumps(doc),
            R"j({"month": "2024-05", "eventos": [{"data": "2024-05-31", "tipo": "fechamento", "texto": "Conferir e fechar a competência 05/2024", "employee_id": null}]})j");
  // A closed month is reminded too.
  auto c = connect();
  EXPECT_EQ(gestao::calendario(book(), c, Json{{"month", "2024-06"}, {"employees", Json::array()}, {"closed", true}}, HOJE)
                ["eventos"]
                .size(),
            1u);
}

// The return falls on the day after the last vacation day: Ana's ends on 10 May and she is back on
// the 11th. Start and return are judged separately, so Ana shows only a return in May and Bia only
// a start. Someone absent from the state still appears, with an empty name, which explains the two
// spaces before the id.
TEST_F(GestaoCalendar, VacationsShowTheirStartAndReturnWithinTheMonthOnly) {
  std::int64_t ana = person("Ana"), bia = person("Bia"), caio = person("Caio"), gone = person("Dani");
  vacation(ana, "2024-04-20", "2024-05-10", "2024-04");  // started last month
  vacation(bia, "2024-05-25", "2024-05-31", "2024-05");  // returns on 1 June
  vacation(caio, "2024-05-02", "2024-05-05", "2024-05", 0, 0, 0);  // cancelled
  vacation(gone, "2024-05-13", "2024-05-17", "2024-05");  // not listed in the state
  vacation(caio, "2024-06-01", "2024-06-10", "2024-06");  // next month
  const Json employees = Json::array({employee(ana, "Ana"), employee(bia, "Bia"), employee(caio, "Caio")});
  EXPECT_EQ(events("2024-05", employees), (Strings{
                                              "2024-05-11 retorno Retorno de férias · Ana #" + std::to_string(ana),
                                              "2024-05-13 ferias Início das férias ·  #" + std::to_string(gone),
                                              "2024-05-18 retorno Retorno de férias ·  #" + std::to_string(gone),
                                              "2024-05-25 ferias Início das férias · Bia #" + std::to_string(bia),
                                              "2024-05-31 fechamento Conferir e fechar a competência 05/2024 #null",
                                          }));
}

TEST_F(GestaoCalendar, AnniversariesCountYearsAndClipTheDay) {
  std::int64_t ana = person("Ana");
  const Json employees = Json::array({employee(ana, "Ana", {{"hired_on", "2020-02-29"}, {"contract", "FREELANCER"}})});
  // Keeps the anniversaries only, since every month also carries its closing reminder.
  auto casa = [&](const std::string& m) {
    Strings out;
    for (const std::string& e : events(m, employees))
      if (e.find(" casa ") != std::string::npos) out.push_back(e);
    return out;
  };
  const std::string id = " #" + std::to_string(ana);
  // 2023 has no 29 February, so the date moves back to the 28th, not on to 1 March, as the empty
  // March below confirms. The years are 2023 - 2020 = 3.
  EXPECT_EQ(casa("2023-02"), Strings{"2023-02-28 casa 3 ano(s) de empresa · Ana" + id});
  EXPECT_EQ(casa("2024-02"), Strings{"2024-02-29 casa 4 ano(s) de empresa · Ana" + id});
  EXPECT_EQ(casa("2020-02"), Strings{});  // the hire itself
  EXPECT_EQ(casa("2019-02"), Strings{});
  EXPECT_EQ(casa("2023-03"), Strings{});
}

TEST_F(GestaoCalendar, NoticeEndsAndTerminations) {
  std::int64_t ana = person("Ana"), bia = person("Bia"), caio = person("Caio"), dani = person("Dani");
  // A filled aviso_fim takes the place of the termination event even when it lies in another
  // month: Bia's termination on 6 May is not shown, because her notice ends in June. An empty
  // string and null both count as no notice. Ana's anniversary on 3 May is absent too, although
  // her active flag is still 1.
  const Json employees = Json::array({
      // In notice: the notice's last day, never the termination date.
      employee(ana, "Ana", {{"aviso_fim", "2024-05-20"}, {"deslig_data", "2024-05-20"}, {"terminated_on", "2024-05-20"},
                            {"hired_on", "2019-05-03"}}),
      employee(bia, "Bia", {{"aviso_fim", "2024-06-04"}, {"deslig_data", "2024-05-06"}, {"terminated_on", "2024-05-06"}}),
      // Without notice: the termination date; archived, so no anniversary either.
      employee(caio, "Caio", {{"aviso_fim", ""}, {"deslig_data", "2024-05-09"}, {"terminated_on", "2024-05-09"},
                              {"active", 0}, {"hired_on", "2018-05-02"}}),
      employee(dani, "Dani", {{"aviso_fim", nullptr}, {"deslig_data", nullptr}, {"active", 0}, {"hired_on", "2018-05-07"}}),
  });
  EXPECT_EQ(events("2024-05", employees), (Strings{
                                              "2024-05-09 desligamento Desligamento · Caio #" + std::to_string(caio),
                                              "2024-05-20 aviso Último dia do aviso prévio · Ana #" + std::to_string(ana),
                                              "2024-05-31 fechamento Conferir e fechar a competência 05/2024 #null",
                                          }));
}

TEST_F(GestaoCalendar, TheLastInstallmentIsTheLatestItemNotCancelled) {
  std::int64_t ana = person("Ana"), bia = person("Bia"), caio = person("Caio");
  installments(ana, "vale", "2023-12", 3, 1000);  // 2023-12, 2024-01, 2024-02
  std::int64_t cut = plan(bia, "vale", "installment", "2024-01");
  item(cut, "2024-01", 500, 1, 3);
  item(cut, "2024-02", 500, 2, 3, "held");       // held still counts
  item(cut, "2024-03", 500, 3, 3, "cancelled");  // cancelled from March on
  std::int64_t gone = plan(caio, "vale", "installment", "2024-02");
  item(gone, "2024-02", 500, 1, 1, "cancelled");
  // With no later item this one would pass for a last installment; it gives no event because the
  // plan is recurring.
  std::int64_t recurring = plan(caio, "aluguel", "recurring", "2024-01");
  item(recurring, "2024-02", 500);
  const Json employees = Json::array({employee(ana, "Ana"), employee(bia, "Bia"), employee(caio, "Caio")});
  // The event is dated on the last day of the month, here the 29th of a leap year. Bia's plan ends
  // in February because its March item is cancelled, and a plan with nothing but cancelled items,
  // like Caio's, has no last installment.
  EXPECT_EQ(events("2024-02", employees), (Strings{
                                              "2024-02-29 fechamento Conferir e fechar a competência 02/2024 #null",
                                              "2024-02-29 parcela Última parcela de vale · Ana #" + std::to_string(ana),
                                              "2024-02-29 parcela Última parcela de vale · Bia #" + std::to_string(bia),
                                          }));
  // March holds just the cancelled item and January just items that later ones follow, so the
  // closing reminder is the single event in both.
  EXPECT_EQ(events("2024-03", employees).size(), 1u);
  EXPECT_EQ(events("2024-01", employees).size(), 1u);
}

// Hired on 2023-05-20, Ana completes her first period on 2024-05-19 and has the twelve months
// after it, up to 2025-05-19, to be given the vacation. The calls ask for the same month and
// differ in today's date, then in the vacation taken.
TEST_F(GestaoCalendar, ConcessionDeadlinesAreJudgedOnToday) {
  std::int64_t ana = person("Ana");
  const Json employees = Json::array({employee(ana, "Ana", {{"hired_on", "2023-05-20"}})});
  const std::string id = " #" + std::to_string(ana);
  // In May 2024 the first period is still being acquired: only the anniversary.
  EXPECT_EQ(events("2025-05", employees, day(2024, 5, 1)),
            (Strings{"2025-05-20 casa 2 ano(s) de empresa · Ana" + id,
                     "2025-05-31 fechamento Conferir e fechar a competência 05/2025 #null"}));
  EXPECT_EQ(events("2025-05", employees, day(2025, 5, 1)),
            (Strings{"2025-05-19 ferias_limite Prazo final para conceder férias · Ana" + id,
                     "2025-05-20 casa 2 ano(s) de empresa · Ana" + id,
                     "2025-05-31 fechamento Conferir e fechar a competência 05/2025 #null"}));
  // Taken in full, the period has no deadline left.
  vacation(ana, "2024-07-01", "2024-07-30", "2024-07");
  // The 30 days from 1 to 30 July use up the period, which leaves the anniversary and the closing
  // reminder.
  EXPECT_EQ(events("2025-05", employees, day(2025, 5, 1)).size(), 2u);
}

// Employees are listed from H to A, so an order taken from the state would not match the one
// expected. E and D both start on the 31st, and E comes first because its row was stored first,
// although D has the lower id.
TEST_F(GestaoCalendar, OnOneDayKindsComeInCodePointOrderAndEqualKindsInRowOrder) {
  std::int64_t a = person("A"), b = person("B"), c = person("C"), d = person("D"), e = person("E"), f = person("F"),
               g = person("G"), h = person("H");
  vacation(h, "2024-05-20", "2024-05-30", "2024-05");
  // Two installments from April on make May the last one.
  installments(g, "vale", "2024-04", 2, 1000);
  vacation(e, "2024-05-31", "2024-06-05", "2024-06");
  vacation(d, "2024-05-31", "2024-06-10", "2024-06");
  const Json employees = Json::array({
      employee(h, "H"),
      employee(g, "G"),
      employee(f, "F", {{"hired_on", "2022-06-01"}}),  // first deadline 2024-05-31
      employee(e, "E"),
      employee(d, "D"),
      employee(c, "C", {{"deslig_data", "2024-05-31"}, {"aviso_fim", ""}, {"terminated_on", "2024-05-31"}}),
      employee(b, "B", {{"hired_on", "2020-05-31"}, {"contract", "FREELANCER"}}),
      employee(a, "A", {{"aviso_fim", "2024-05-31"}, {"deslig_data", "2024-06-30"}, {"terminated_on", "2024-06-30"}}),
  });
  Strings kinds;
  const Json doc = calendar_of("2024-05", employees);
  // Shortens each event to its day, its kind and the last word of its text, which is the person's
  // name or, for the closing reminder, the month.
  for (const Json& ev : doc["eventos"])
    kinds.push_back(ev["data"].get<std::string>().substr(8) + " " + ev["tipo"].get<std::string>() + " " +
                    ev["texto"].get<std::string>().substr(ev["texto"].get<std::string>().rfind(' ') + 1));
  EXPECT_EQ(kinds, (Strings{"20 ferias H", "31 aviso A", "31 casa B", "31 desligamento C", "31 fechamento 05/2024",
                            "31 ferias E", "31 ferias D", "31 ferias_limite F", "31 parcela G", "31 retorno H"}));
}

}  // namespace
