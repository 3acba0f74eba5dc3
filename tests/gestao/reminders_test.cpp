/*
 * Checks gestao::lembretes, which turns a month state, the store, the date of the last backup and
 * today's date into a list of reminders with a priority, a text and an action. The reminders
 * helper opens a connection, makes the call and flattens each result to one string in the order
 * received, so the tests compare whole lists and an unexpected reminder fails them too. Employees
 * come from the state, while vacations and the entries of past months come from the store and have
 * to be written before the call. Defaults are chosen to keep unrelated reminders quiet.
 */
#include <gtest/gtest.h>

#include "gestao/gestao.h"
#include "gestao/records.h"
#include "support/month_records.h"

namespace {

using gestao_test::day;
using gestao_test::employee;
using gestao_test::Strings;
using gestao_test::total;

const calendar::Date HOJE = day(2024, 3, 15);
// A backup of this date still counts as recent on HOJE, so the backup reminder stays out of tests
// that are not about it.
const calendar::Date YESTERDAY = day(2024, 3, 14);

class GestaoReminders : public testsupport::MonthTest {
 protected:
  std::int64_t person(const std::string& name) { return insert_employee(std::to_string(++regs_), name); }

  // A state of `m` whose CLT employees all have a salary, so that the checklist stays quiet
  // unless a case wants it to speak.
  static Json state_of(const Json& employees, const std::string& m = "2024-03") {
    Json state = {{"month", m}, {"employees", employees}, {"entries", Json::array()}};
    // The amount itself does not matter, as long as each employee has a salary total.
    for (const Json& e : employees) state["entries"].push_back(total(e["id"], "salary", 100000));
    return state;
  }

  // Each reminder as "prioridade acao texto"; a backup from yesterday unless told otherwise.
  Strings reminders(const Json& state, calendar::Date hoje = HOJE,
                    std::optional<calendar::Date> backup = YESTERDAY) {
    auto c = connect();
    Strings out;
    // The keys are checked on every reminder that passes through here, whatever the test is about.
    for (const Json& r : gestao::lembretes(book(), c, state, backup, hoje)) {
      EXPECT_EQ(testsupport::keys_of(r), (Strings{"prioridade", "texto", "acao"}));
      out.push_back(r["prioridade"].get<std::string>() + " " + r["acao"].get<std::string>() + " " +
                    r["texto"].get<std::string>());
    }
    return out;
  }

 private:
  int regs_ = 0;
};

TEST_F(GestaoReminders, NothingToRemindGivesAnEmptyList) {
  auto c = connect();
  EXPECT_EQ(gestao::lembretes(book(), c, state_of(Json::array()), YESTERDAY, HOJE), Json::array());
}

// Ana's first period ended on 2022-05-14 and had to be granted by 2023-05-14, so it is overdue.
// Her second is due on 2024-05-14 like Bia's, yet she gets just the overdue line. From 15 March to
// 14 May there are 16 + 30 + 14 = 60 days.
TEST_F(GestaoReminders, OverdueVacationsOutrankThoseDueSoon) {
  std::int64_t ana = person("Ana"), bia = person("Bia");
  const Json state = state_of(Json::array({
      employee(ana, "Ana", {{"hired_on", "2021-05-15"}}),  // one period overdue, one due on 2024-05-14
      employee(bia, "Bia", {{"hired_on", "2022-05-15"}}),  // due on 2024-05-14 only
  }));
  EXPECT_EQ(reminders(state),
            (Strings{
                "alta ferias Férias VENCIDAS de Ana: 1 período(s). Se já tirou antes do KAVU, informe em Férias → "
                "Controle de férias.",
                "media ferias Férias de Bia vencem em 60 dias (14/05/2024).",
            }));
}

// The helper leaves hired_on empty, so all four lack the date, and only Ana and Bia are still in
// force. They share one reminder that carries the count, and a count of 0 gives none.
TEST_F(GestaoReminders, CountsCltEmployeesInForceWithoutAHireDate) {
  std::int64_t ana = person("Ana"), bia = person("Bia"), caio = person("Caio"), dani = person("Dani");
  const Json employees = Json::array({
      employee(ana, "Ana"),
      employee(bia, "Bia"),
      employee(caio, "Caio", {{"active", 0}, {"status", "inactive"}}),
      employee(dani, "Dani", {{"terminated_on", "2024-02-10"}, {"status", "dismissed"}}),
  });
  EXPECT_EQ(reminders(state_of(employees)),
            Strings{"info employees 2 funcionário(s) CLT sem data de admissão: o controle de férias vencendo precisa "
                    "dessa data."});
  EXPECT_EQ(reminders(state_of(Json::array({employees[2], employees[3]}))), Strings{});
}

TEST_F(GestaoReminders, NoticesEndingWithinAWeek) {
  struct Case {
    // Held as Json so that a case can pass null as well as a string; both null and the empty
    // string mean no notice.
    Json aviso_fim;
    std::string expected;  // "" for no reminder
  } cases[] = {
      {"2024-03-15", "media rescisoes Aviso prévio de Ana termina em 0 dia(s)."},
      {"2024-03-22", "media rescisoes Aviso prévio de Ana termina em 7 dia(s)."},
      {"2024-03-23", ""},
      {"2024-03-14", ""},
      {"", ""},
      {nullptr, ""},
  };
  std::int64_t ana = person("Ana");
  for (const Case& c : cases) {
    // Status, contract and active flag play no part.
    const Json state = state_of(Json::array({employee(
        ana, "Ana", {{"aviso_fim", c.aviso_fim}, {"contract", "FREELANCER"}, {"active", 0}, {"status", "dismissed"}})}));
    EXPECT_EQ(reminders(state), c.expected.empty() ? Strings{} : Strings{c.expected}) << c.aviso_fim;
  }
}

// The date shown is the day after the last vacation day: Ana's ends on the 14th, so she is back on
// the 15th, which is today. Reminders appear for returns from today up to 7 days ahead.
TEST_F(GestaoReminders, ReturnsFromVacationWithinAWeek) {
  std::int64_t ana = person("Ana"), bia = person("Bia"), caio = person("Caio"), dani = person("Dani"),
               eva = person("Eva"), fora = person("Fora");
  vacation(ana, "2024-03-01", "2024-03-14", "2024-03");  // back today
  vacation(bia, "2024-03-10", "2024-03-21", "2024-03");  // back in 7 days
  vacation(caio, "2024-03-10", "2024-03-22", "2024-03");  // in 8 days
  vacation(dani, "2024-03-01", "2024-03-13", "2024-03");  // came back yesterday
  vacation(eva, "2024-03-01", "2024-03-14", "2024-03", 0, 0, 0);  // cancelled
  vacation(fora, "2024-03-10", "2024-03-16", "2024-03");  // not in the month state
  // A hire date this recent keeps two other reminders quiet: the date is not missing, and no
  // vacation period has been completed yet.
  const Json state = state_of(Json::array({employee(ana, "Ana", {{"hired_on", "2024-01-02"}}),
                                           employee(bia, "Bia", {{"hired_on", "2024-01-02"}}),
                                           employee(caio, "Caio", {{"hired_on", "2024-01-02"}}),
                                           employee(dani, "Dani", {{"hired_on", "2024-01-02"}}),
                                           employee(eva, "Eva", {{"hired_on", "2024-01-02"}})}));
  // The order is not by date, as 17/03 comes after 22/03. Fora is missing from the state and so
  // appears with an empty name.
  EXPECT_EQ(reminders(state), (Strings{
                                  "info ferias Ana volta de férias em 15/03.",
                                  "info ferias Bia volta de férias em 22/03.",
                                  "info ferias  volta de férias em 17/03.",
                              }));
}

// Three things must hold together: today is the 10th or later, the previous month has entries, and
// it is still open. Each call below changes one of them, and the backup date moves along with
// today so that it stays one day old.
TEST_F(GestaoReminders, APastMonthLeftOpenFromTheTenth) {
  std::int64_t ana = person("Ana");
  const Json state = state_of(Json::array({employee(ana, "Ana", {{"hired_on", "2024-01-02"}})}));
  const std::string february = "media monthsheet A competência 02/2024 ainda está aberta. Confira e feche.";
  EXPECT_EQ(reminders(state, day(2024, 3, 10), day(2024, 3, 9)), Strings{});  // February has no entries

  entry(ana, "2024-02", "salary", 100000);
  EXPECT_EQ(reminders(state, day(2024, 3, 9), day(2024, 3, 8)), Strings{});
  EXPECT_EQ(reminders(state, day(2024, 3, 10), day(2024, 3, 9)), Strings{february});
  // The month examined is the one before today's, whatever month is on screen.
  entry(ana, "2023-12", "salary", 100000);
  // January looks back across the year to December 2023. February also has entries and is open at
  // this point, but it is not the month before today's.
  EXPECT_EQ(reminders(state_of(state["employees"], "2024-06"), day(2024, 1, 10), day(2024, 1, 9)),
            Strings{"media monthsheet A competência 12/2023 ainda está aberta. Confira e feche."});

  // The entries of February are still stored; closing the month is enough to silence the reminder.
  close_with("2024-02", Json{{"month", "2024-02"}}, "2024-03-01T10:00:00-03:00");
  EXPECT_EQ(reminders(state, day(2024, 3, 10), day(2024, 3, 9)), Strings{});
}

// The two vacations and the termination make 3. Nothing is stored for February, so the reminder
// about a month left open does not join in, although today is past the 10th.
TEST_F(GestaoReminders, ImportantPendingItemsOfTheMonthOnScreen) {
  const Json state = {{"month", "2024-02"},
                      {"ferias",
                       {{{"employee_id", 1}, {"paga_nesta", true}, {"pendente", true}},
                        {{"employee_id", 2}, {"paga_nesta", true}, {"pendente", true}}}},
                      {"rescisoes", {{{"employee_id", 3}, {"pendente", true}}}},
                      {"scheduled_items", {{{"employee_id", 4}, {"state", "held"}}}}};  // "media": not counted
  EXPECT_EQ(reminders(state),
            Strings{"media monthsheet 3 pendência(s) importante(s) na competência 02/2024 antes de fechar."});
}

// Whole dates are compared: a backup from the 13th is two days old on the 15th and already counts
// as old, and having no backup at all gives the same reminder.
TEST_F(GestaoReminders, TheBackupIsRecentForLessThanTwoCalendarDays) {
  const std::string old = "media settings Nenhum backup automático recente. Confira em Configurações → Backup.";
  const Json state = state_of(Json::array());
  EXPECT_EQ(reminders(state, HOJE, std::nullopt), Strings{old});
  EXPECT_EQ(reminders(state, HOJE, day(2024, 3, 13)), Strings{old});
  EXPECT_EQ(reminders(state, HOJE, YESTERDAY), Strings{});
  EXPECT_EQ(reminders(state, HOJE, HOJE), Strings{});
}

// Bia's first period ended on 2023-03-09 and was due by 2024-03-09, six days before today. She
// leads the result although Ana comes first in the state. The three media lines keep the order in
// which they are produced: vacations, notices, backup. Caio appears twice, because his notice and
// his return are separate reminders.
TEST_F(GestaoReminders, SortedByPriorityKeepingTheOrderProduced) {
  std::int64_t ana = person("Ana"), bia = person("Bia"), caio = person("Caio");
  vacation(caio, "2024-03-01", "2024-03-14", "2024-03");
  const Json state = state_of(Json::array({
      employee(ana, "Ana", {{"hired_on", "2022-05-15"}}),  // media: due soon
      employee(bia, "Bia", {{"hired_on", "2022-03-10"}}),  // alta: overdue
      employee(caio, "Caio", {{"aviso_fim", "2024-03-20"}, {"hired_on", "2024-01-02"}}),  // media, and info
  }));
  EXPECT_EQ(reminders(state, HOJE, std::nullopt),
            (Strings{
                "alta ferias Férias VENCIDAS de Bia: 1 período(s). Se já tirou antes do KAVU, informe em Férias → "
                "Controle de férias.",
                "media ferias Férias de Ana vencem em 60 dias (14/05/2024).",
                "media rescisoes Aviso prévio de Caio termina em 5 dia(s).",
                "media settings Nenhum backup automático recente. Confira em Configurações → Backup.",
                "info ferias Caio volta de férias em 15/03.",
            }));
}

}  // namespace
