/*
 * Tests save_days, which replaces a freelancer's marked days for one month, and calendar, which
 * reads them back. A save takes the full list: a stored day keeps its cents, a new day takes the
 * employee's current daily_cents, and a stored day left out is removed. The tests build a
 * situation with free_day, absence, set_employee and close_with, which bypass those rules, then
 * compare the stored rows, the returned total and the audit detail. The freelancer eva, at 10000
 * cents a day, is the common subject of both fixtures.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Exception.h>
#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "payroll/payroll.h"
#include "payroll/validation.h"
#include "support/failing_audit.h"
#include "support/month_records.h"
#include "support/refusal.h"
#include "support/requests.h"

namespace {

using testsupport::message_of;
using Strings = std::vector<std::string>;

const std::string CLOSED = "CONFLICT: Competência fechada. Reabra a folha antes de alterar valores.";
const std::string MONEY(payroll::MSG_VALOR);
const std::string STAMP = "2024-05-31T14:02:03-03:00";

class FreelancerDays : public testsupport::MonthTest {
 protected:
  // Inserted while the fixture is constructed, after its base MonthTest, so the database must be
  // usable by then. Each test gets a new row, so changes to the rate or dates do not carry over.
  std::int64_t eva = insert_employee("31", "Eva", "FREELANCER", 10000);

  // Always saves May 2024, with extra adding keys such as reprice. A who of 0 means eva, so a
  // request with an employee id of zero has to be built without this helper.
  Json save(const Json& days, const Json& extra = Json::object(), std::int64_t who = 0) {
    return book().save_days(
        testsupport::with_keys({{"month", "2024-05"}, {"employee_id", who ? who : eva}, {"days", days}}, extra));
  }
  // The stored days of an employee as "date cents" lines, by date.
  Strings stored(std::int64_t who = 0) {
    Strings out;
    for (const Json& r : connect().rows("SELECT work_date,cents FROM free_days WHERE employee_id=? ORDER BY work_date",
                                        {who ? who : eva}))
      out.push_back(r["work_date"].get<std::string>() + " " + std::to_string(r["cents"].get<std::int64_t>()));
    return out;
  }
  std::string last_detail() { return *connect().text_value("SELECT detail FROM audits ORDER BY id DESC LIMIT 1"); }
};

TEST_F(FreelancerDays, KeptDaysKeepTheirPriceAndNewDaysTakeTheCurrentRate) {
  free_day(eva, "2024-04-30", 7000);  // another month: never touched
  // Three spellings of a date in one list. Comparing the dumped text also pins the order of the
  // keys, and three new days at 10000 give 30000.
  EXPECT_EQ(json_text::dumps(save({"02/05/2024", "2024-05-06", "07052024"})),
            R"({"ok": true, "days": 3, "total_cents": 30000})");
  EXPECT_EQ(stored(), (Strings{"2024-04-30 7000", "2024-05-02 10000", "2024-05-06 10000", "2024-05-07 10000"}));
  EXPECT_EQ(last_detail(), "31 | 2024-05 | 3 dia(s) | 30000 centavos");

  // The rate rises: a save of the kept days and one new day prices only the new one at it.
  set_employee(eva, "daily_cents", 12500);
  clock.advance(std::chrono::hours(1));
  // 2 and 7 May keep 10000 each and 3 May takes 12500, which makes 32500. 6 May is not in the list
  // and disappears; the order of the list does not matter.
  EXPECT_EQ(save({"2024-05-07", "2024-05-02", "2024-05-03"})["total_cents"], 32500);
  EXPECT_EQ(stored(), (Strings{"2024-04-30 7000", "2024-05-02 10000", "2024-05-03 12500", "2024-05-07 10000"}));
  // Every row of the month was written again; the other month's row was not.
  EXPECT_EQ(count("SELECT COUNT(*) FROM free_days WHERE updated_at='2024-05-31T15:02:03-03:00'"), 3);
  EXPECT_EQ(last_detail(), "31 | 2024-05 | 3 dia(s) | 32500 centavos");

  // Only the JSON value true reprices.
  for (const Json& not_true : {Json(1), Json("true"), Json(nullptr)}) {
    EXPECT_EQ(save({"2024-05-02", "2024-05-03", "2024-05-07"}, {{"reprice", not_true}})["total_cents"], 32500)
        << not_true;
    EXPECT_EQ(last_detail(), "31 | 2024-05 | 3 dia(s) | 32500 centavos");
  }
  EXPECT_EQ(save({"2024-05-02", "2024-05-03", "2024-05-07"}, {{"reprice", true}})["total_cents"], 37500);
  EXPECT_EQ(stored(), (Strings{"2024-04-30 7000", "2024-05-02 12500", "2024-05-03 12500", "2024-05-07 12500"}));
  EXPECT_EQ(last_detail(), "31 | 2024-05 | 3 dia(s) | 37500 centavos | diária reaplicada por confirmação");
  // The suffix says the rate was applied by confirmation, even when no price changed.
  save({"2024-05-02"}, {{"reprice", true}});
  EXPECT_EQ(last_detail(), "31 | 2024-05 | 1 dia(s) | 12500 centavos | diária reaplicada por confirmação");

  // An empty list clears the month and is still audited.
  EXPECT_EQ(json_text::dumps(save(Json::array())), R"({"ok": true, "days": 0, "total_cents": 0})");
  EXPECT_EQ(stored(), (Strings{"2024-04-30 7000"}));
  EXPECT_EQ(last_detail(), "31 | 2024-05 | 0 dia(s) | 0 centavos");
}

TEST_F(FreelancerDays, OneDayInAnyOfItsFormsAndDuplicatesFoundAfterRewriting) {
  // Three ways to write 5 February 2024, the last with spaces around it.
  const char* forms[] = {"05022024", "05/02/2024", " 2024-02-05 "};
  for (const char* form : forms) {
    // Calls the book directly because the save helper is fixed to May.
    book().save_days({{"month", "2024-02"}, {"employee_id", eva}, {"days", {form}}});
    EXPECT_EQ(stored(), (Strings{"2024-02-05 10000"})) << form;
  }
  for (const char* a : forms) {
    for (const char* b : forms) {
      // Compares addresses, not texts. That is enough because both pointers come from the same
      // array, so they are equal only for the same element.
      if (a == b) continue;
      EXPECT_EQ(message_of([&] { book().save_days({{"month", "2024-02"}, {"employee_id", eva}, {"days", {a, b}}}); }),
                "Um dia não pode ser lançado duas vezes.")
          << a << " " << b;
    }
  }
}

TEST_F(FreelancerDays, ThirtyOneElementsPassTheCapAndThirtyTwoFailBeforeAnyIsRead) {
  Json month = Json::array();
  // May has 31 days, so this is the longest list without a repeated day.
  for (int d = 1; d <= 31; ++d) month.push_back(fmt::format("2024-05-{:02d}", d));
  EXPECT_EQ(save(month)["days"], 31);
  Json over = month;
  // The 32nd element repeats a day, and below it becomes a text that is no date. Both give the
  // message about the list, so the length is checked before the elements are parsed.
  over.push_back("2024-05-01");  // a duplicate
  EXPECT_EQ(message_of([&] { save(over); }), "Lista de dias inválida.");
  over.back() = "not a date";
  EXPECT_EQ(message_of([&] { save(over); }), "Lista de dias inválida.");
  EXPECT_EQ(stored().size(), 31u);
}

TEST_F(FreelancerDays, OnlyNewDaysAreJudgedAgainstTheRecord) {
  // Leaves 3 to 20 May as the contract, cut by a leave from the 10th to the 12th and an open
  // vacation from the 18th. Both ends of the leave count: the 12th is refused and the 13th
  // accepted.
  set_employee(eva, "hired_on", "2024-05-03");
  set_employee(eva, "terminated_on", "2024-05-20");
  absence(eva, "inss", "2024-05-10", "2024-05-12");
  absence(eva, "vacation", "2024-05-18");  // open: every day from it on
  // The hire day and the termination day themselves can be marked.
  EXPECT_EQ(message_of([&] { save({"2024-05-03", "2024-05-09", "2024-05-13"}); }), "");

  // Some days break two rules and fix the order. The 21st is after the termination and inside the
  // vacation, and the termination is reported. The 20th, the termination day itself, passes that
  // check and is refused for the vacation.
  struct Case {
    const char* day;
    std::string message;
  } refused[] = {
      {"2024-05-02", "CONFLICT: Dia anterior ao início do contrato."},
      {"2024-05-21", "CONFLICT: Não é possível marcar dias após o desligamento."},
      {"2024-05-10", "CONFLICT: Há afastamento registrado nessa data. Confira o cadastro."},
      {"2024-05-12", "CONFLICT: Há afastamento registrado nessa data. Confira o cadastro."},
      {"2024-05-18", "CONFLICT: Há afastamento registrado nessa data. Confira o cadastro."},
      {"2024-05-20", "CONFLICT: Há afastamento registrado nessa data. Confira o cadastro."},
  };
  // 3 May is already stored, so it is not judged again and the refusal can come only from the
  // second day.
  for (const auto& c : refused)
    EXPECT_EQ(message_of([&] { save({"2024-05-03", c.day}); }), c.message) << c.day;

  // Days stored before the record changed stay through later saves.
  free_day(eva, "2024-05-11", 9000);
  free_day(eva, "2024-05-25", 9000);
  EXPECT_EQ(message_of([&] { save({"2024-05-25", "2024-05-11", "2024-05-03"}); }), "");
  EXPECT_EQ(stored(), (Strings{"2024-05-03 10000", "2024-05-11 9000", "2024-05-25 9000"}));

  // An archived freelancer may keep or drop stored days, never add one; the first failing
  // day in list order decides, and for it the checks run in their order.
  set_employee(eva, "active", 0);
  EXPECT_EQ(message_of([&] { save({"2024-05-25", "2024-05-03"}); }), "");
  // The 25th is stored and passes although the employee is inactive. The 30th is new and also
  // after the termination, but the inactive record is reported first.
  EXPECT_EQ(message_of([&] { save({"2024-05-25", "2024-05-30", "2024-05-04"}); }),
            "CONFLICT: Cadastro inativo; reative antes de marcar dias.");
  set_employee(eva, "active", 1);
  // In date order 1 May would fail first, for being before the hire date. The message is about the
  // 30th, so the list is judged in the order it was sent.
  EXPECT_EQ(message_of([&] { save({"2024-05-30", "2024-05-01"}); }),
            "CONFLICT: Não é possível marcar dias após o desligamento.");
}

TEST_F(FreelancerDays, TheDayRateAndTheTotalAreBoundedOnEverySave) {
  free_day(eva, "2024-05-02", 10000);
  set_employee(eva, "daily_cents", 0);
  // A rate of zero blocks even an empty list and a list of kept days, neither of which would use
  // the rate.
  for (const Json& days : {Json::array(), Json{"2024-05-02"}})
    EXPECT_EQ(message_of([&] { save(days); }), MONEY) << days;

  set_employee(eva, "daily_cents", payroll::LIMIT);
  // One day at the limit is accepted and replaces 2 May. A second day would make the total twice
  // the limit, so the sum is bounded as well as the rate.
  EXPECT_EQ(message_of([&] { save({"2024-05-03"}); }), "");
  EXPECT_EQ(message_of([&] { save({"2024-05-03", "2024-05-04"}); }), MONEY);
  EXPECT_EQ(stored(), (Strings{"2024-05-03 99999999999"}));
}

// Every refusal, in the order the checks run, and the database left exactly as it was.
TEST_F(FreelancerDays, RefusalsChangeNothing) {
  std::int64_t ana = insert_employee("32", "Ana");
  save({"2024-05-02"});
  close_with("2024-04", Json::object(), STAMP);
  // Planted after April was closed. Sending exactly this day back is still refused, so a closed
  // month rejects a save even when it would change nothing.
  free_day(eva, "2024-04-10", 10000);
  Json over = Json::array();
  // None of the 32 elements is a date, yet the expected message is the one about the list.
  for (int i = 0; i < 32; ++i) over.push_back("x");
  // Takes each part as Json, so a case can send a text as the employee or an object as the days,
  // which the save helper's typed id would not allow.
  auto request = [&](Json month, Json who, Json days) {
    return Json{{"month", std::move(month)}, {"employee_id", std::move(who)}, {"days", std::move(days)}};
  };
  // Listed in the order of the checks: month, employee id, list, each date, duplicates, days of
  // another month, closed month, then the employee's existence and contract. Several cases carry a
  // second fault from later in that order to prove it.
  struct Case {
    const char* name;
    Json p;
    std::string message;
  } cases[] = {
      {"month absent", {{"employee_id", eva}, {"days", Json::array()}}, std::string(payroll::MSG_COMPETENCIA)},
      {"month as MM/AAAA before a bad id", request("05/2024", 0, "x"), std::string(payroll::MSG_COMPETENCIA)},
      {"employee as text", request("2024-05", "1", Json::array()), "Funcionário inválido."},
      {"employee zero before the list", request("2024-05", 0, "x"), "Funcionário inválido."},
      {"days absent", {{"month", "2024-05"}, {"employee_id", eva}}, "Lista de dias inválida."},
      {"days an object", request("2024-05", eva, Json::object()), "Lista de dias inválida."},
      {"32 elements", request("2024-05", eva, over), "Lista de dias inválida."},
      {"a number", request("2024-05", eva, {"2024-05-02", 20240503}), "Data inválida."},
      {"null", request("2024-05", eva, {nullptr}), "Data inválida."},
      {"incomplete", request("2024-05", eva, {"2/5/2024"}), "Informe uma data completa: DDMMAAAA."},
      {"no such day", request("2024-02", eva, {"2024-02-30"}), "Essa data não existe no calendário."},
      {"year out of range", request("2024-05", eva, {"01/05/2200"}), "Ano fora do intervalo permitido."},
      {"bad date after a duplicate", request("2024-05", eva, {"2024-05-02", "02052024", "x"}),
       "Informe uma data completa: DDMMAAAA."},
      {"duplicate before another month", request("2024-05", eva, {"2024-06-01", "2024-05-02", "02/05/2024"}),
       "Um dia não pode ser lançado duas vezes."},
      {"another month", request("2024-05", eva, {"2024-05-02", "2024-06-01"}), "Há dia de outra competência."},
      {"closed month, stored list", request("2024-04", eva, {"2024-04-10"}), CLOSED},
      {"closed month before the employee", request("2024-04", 999, Json::array()), CLOSED},
      {"unknown employee", request("2024-05", 999, Json::array()), "Funcionário não encontrado."},
      {"CLT employee", request("2024-05", ana, Json::array()), "Esse cadastro não é freelancer."},
  };
  for (const auto& c : cases) {
    std::string before = dump();
    EXPECT_EQ(message_of([&] { book().save_days(c.p); }), c.message) << c.name;
    EXPECT_EQ(dump(), before) << c.name;
  }
}

TEST_F(FreelancerDays, AFailureAtTheLastWriteKeepsTheStoredDays) {
  save({"2024-05-02", "2024-05-03"});
  set_employee(eva, "daily_cents", 20000);
  // Taken after the rate change, so only the effects of the failing save can make the dumps
  // differ.
  const std::string before = dump();
  {
    // The save would remove 2 May, reprice 3 May and add 4 May before its audit fails, so the days
    // and the audit must succeed or be undone together. The block destroys failing before the
    // final dump.
    testsupport::FailingAudit failing(db_file);
    EXPECT_THROW(save({"2024-05-03", "2024-05-04"}, {{"reprice", true}}), SQLite::Exception);
  }
  EXPECT_EQ(dump(), before);
}

// Adds nothing but a suite name of its own; eva and the helpers are inherited.
class FreelancerCalendar : public FreelancerDays {};

TEST_F(FreelancerCalendar, ShowsTheStoredDaysInDateOrderWithEveryAbsence) {
  set_employee(eva, "hired_on", "2020-01-01");
  std::int64_t old_leave = absence(eva, "inss", "2020-02-01", "2020-03-01");
  std::int64_t open_leave = absence(eva, "vacation", "2024-07-01");
  save({"2024-05-20", "2024-05-02"});
  // Raised between the two saves so that the month holds two prices: 10000 for the 2nd and the
  // 20th, 15000 for the 31st, 35000 in all.
  set_employee(eva, "daily_cents", 15000);
  save({"2024-05-20", "2024-05-02", "2024-05-31"});
  // The day after the month ends. With a price of 1 cent, a range reaching too far would turn the
  // total into 35001.
  free_day(eva, "2024-06-01", 1);

  const std::string before = dump();
  Json doc = book().calendar(eva, "2024-05");
  EXPECT_EQ(testsupport::keys_of(doc), (Strings{"employee", "month", "days", "absences", "total_cents", "closed"}));
  EXPECT_EQ(doc["employee"], *connect().row("SELECT * FROM employees WHERE id=?", {eva}));
  // The employee part shows the current rate, while the days below keep the price each was saved
  // at.
  EXPECT_EQ(doc["employee"]["daily_cents"], 15000);
  EXPECT_EQ(json_text::dumps(doc["days"]),
            R"([{"work_date": "2024-05-02", "cents": 10000}, {"work_date": "2024-05-20", "cents": 10000}, )"
            R"({"work_date": "2024-05-31", "cents": 15000}])");
  // Neither absence touches May 2024: one ended in 2020 and the other starts in July. The calendar
  // does not filter them by month.
  ASSERT_EQ(doc["absences"].size(), 2u);
  EXPECT_EQ(doc["absences"][0]["id"], old_leave);
  EXPECT_EQ(doc["absences"][1]["id"], open_leave);
  EXPECT_EQ(doc["absences"][1]["end_date"], "");
  EXPECT_EQ(testsupport::keys_of(doc["absences"][0]),
            (Strings{"id", "employee_id", "kind", "start_date", "end_date", "note", "created_at"}));
  EXPECT_EQ(doc["total_cents"], 35000);
  EXPECT_EQ(doc["closed"], false);
  // Reading the calendar must write nothing, not even an audit row.
  EXPECT_EQ(dump(), before);

  // A closed month still shows its days; an archived freelancer is shown like any other.
  close_with("2024-05", Json::object(), STAMP);
  set_employee(eva, "active", 0);
  Json closed = book().calendar(eva, "2024-05");
  EXPECT_EQ(closed["closed"], true);
  EXPECT_EQ(closed["total_cents"], 35000);

  // A month without days gives an empty array and a total of 0, not nulls or a refusal.
  Json empty = book().calendar(eva, "2024-08");
  EXPECT_EQ(empty["days"], Json::array());
  EXPECT_EQ(empty["total_cents"], 0);
}

TEST_F(FreelancerCalendar, RefusesInTheOrderOfItsChecks) {
  std::int64_t ana = insert_employee("32", "Ana");
  // eid is Json so that a text can be sent as an id. The first case has both a thirteenth month
  // and an id of zero, and the month is the one reported.
  struct Case {
    Json eid, month;
    std::string message;
  } cases[] = {
      {0, "2024-13", std::string(payroll::MSG_COMPETENCIA)},
      {0, "2024-05", "Funcionário inválido."},
      {"1", "2024-05", "Funcionário inválido."},
      {999, "2024-05", "Funcionário não encontrado."},
      {ana, "2024-05", "O calendário de diárias é exclusivo para freelancers."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(message_of([&] { book().calendar(c.eid, c.month); }), c.message) << c.eid << " " << c.month;
}

}  // namespace
