/*
 * Exercises the operations that register a vacation, enter its amounts, cancel it and record up to
 * which date earlier vacations are settled. Requests go through the book as JSON, and the results
 * are read back from the stored row, the newest audit entry or a dump of the whole database.
 * Refusals are compared by message, where an empty string means the call went through. Several
 * requests break two rules at once, so the message also fixes the order of the checks. The last
 * tests require that a refused or failed operation leaves the database exactly as it was.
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

// Conflicts with stored state, a closed month or an overlap, carry the CONFLICT prefix in the
// compared text; plain input refusals do not.
const std::string CLOSED = "CONFLICT: Competência fechada. Reabra a folha antes de alterar valores.";
const std::string OVERLAP = "CONFLICT: Já existem férias registradas que se sobrepõem a este período.";
const std::string PAYMENT = "A competência de pagamento deve ser a do início das férias ou a anterior.";
const std::string ABOVE = "Período de férias acima de 30 dias: divida em períodos (ex.: 15 + 15).";
const std::string BELOW = "Período de férias abaixo de 5 dias: confira as datas.";
const std::string NOT_FOUND = "Férias não encontradas.";
// Taken from the payroll constants, so a rewording there does not break these tests.
const std::string MONTH(payroll::MSG_COMPETENCIA);
const std::string MONEY(payroll::MSG_VALOR);
// The time the tests expect in criado and updated_at; it is also passed as the stamp of closed
// months.
const std::string STAMP = "2024-05-31T14:02:03-03:00";

class Vacations : public testsupport::MonthTest {
 protected:
  // The member initializer runs for each test, so every test starts with Ana registered. Her code,
  // 21, opens the audit details expected below.
  std::int64_t ana = insert_employee("21", "Ana");

  // Builds the request from the three required keys and merges extra into it. A zero who stands
  // for Ana, so a test that needs an unknown employee passes an id such as 999.
  Json add(const Json& inicio, const Json& fim, const Json& extra = Json::object(), std::int64_t who = 0) {
    return book().registrar_ferias(
        testsupport::with_keys({{"employee_id", who ? who : ana}, {"inicio", inicio}, {"fim", fim}}, extra));
  }
  std::int64_t added(const Json& inicio, const Json& fim, const Json& extra = Json::object(), std::int64_t who = 0) {
    return add(inicio, fim, extra, who)["ferias_id"].get<std::int64_t>();
  }
  // Sends the id and whatever extra holds, nothing more, so a test can leave amounts out and see
  // what the operation does with missing keys.
  Json value(std::int64_t id, const Json& extra = Json::object()) {
    return book().salvar_ferias(testsupport::with_keys({{"ferias_id", id}}, extra));
  }
  Json cancel(std::int64_t id) { return book().cancelar_ferias({{"ferias_id", id}}); }
  Json row(std::int64_t id) { return *connect().row("SELECT * FROM ferias WHERE id=?", {id}); }
  // The highest id is the newest entry, so this must be read before another audited operation
  // runs.
  Json last_audit() { return *connect().row("SELECT action,detail FROM audits ORDER BY id DESC LIMIT 1"); }
};

TEST_F(Vacations, RegistrationStoresThePeriodWithPendingAmounts) {
  // Dates are accepted as eight digits or with slashes and surrounding spaces, and are stored in
  // ISO form. The note loses its outer spaces and its inner double space. With no payment month
  // given, the start month is used.
  Json result = add("01072024", " 30/07/2024 ", {{"obs", " primeira  parte "}});
  std::int64_t id = result["ferias_id"];
  EXPECT_EQ(json_text::dumps(result), fmt::format(R"({{"ok": true, "ferias_id": {}, "competencia": "2024-07"}})", id));
  EXPECT_EQ(json_text::dumps(row(id)),
            fmt::format(R"({{"id": {}, "employee_id": {}, "inicio": "2024-07-01", "fim": "2024-07-30", )"
                        R"("competencia": "2024-07", "bruto_cents": 0, "desc_cents": 0, "obs": "primeira parte", )"
                        R"("criado": "{}", "ativo": 1}})",
                        id, ana, STAMP));
  // Both ends count, so July 1 to 30 is 30 days. Amounts of zero are reported as pending.
  EXPECT_EQ(last_audit(), (Json{{"action", "Férias registradas"},
                                {"detail", "21 | 2024-07-01 a 2024-07-30 (30 dias) | pagamento 2024-07 | valores pendentes"}}));
}

TEST_F(Vacations, FiveToThirtyDaysCountingBothEnds) {
  struct Case {
    const char* inicio;
    const char* fim;
    std::string message;
  } cases[] = {
      {"2024-03-01", "2024-03-05", ""},     {"2024-04-01", "2024-04-04", BELOW},
      {"2024-05-01", "2024-05-01", BELOW},  {"2024-06-01", "2024-06-30", ""},
      {"2024-07-01", "2024-07-31", ABOVE},  {"2025-01-20", "2025-02-18", ""},
      {"2023-02-20", "2023-03-21", ""},     {"2024-02-10", "2024-03-11", ABOVE},  // 29 February counted
      {"2024-09-10", "2024-09-09", "O fim das férias deve ser igual ou posterior ao início."},
      {"2024-12-31", "2024-01-01", "O fim das férias deve ser igual ou posterior ao início."},
  };
  // Accepted periods stay registered, so the valid cases must not overlap one another. January 20
  // to February 18 is 12 + 18 = 30 days and passes; February 10 to March 11, 2024 is 20 + 11 = 31.
  // That last one also overlaps the March record, but the day count is refused first.
  for (const auto& c : cases) EXPECT_EQ(message_of([&] { add(c.inicio, c.fim); }), c.message) << c.inicio << " " << c.fim;
}

TEST_F(Vacations, PaidInTheStartMonthOrTheMonthBefore) {
  struct Case {
    Json competencia;
    std::string message, stored;
  } cases[] = {
      {nullptr, "", "2025-01"},        {0, "", "2025-01"},         {"", "", "2025-01"},
      {false, "", "2025-01"},          {Json::array(), "", "2025-01"}, {"2024-12", "", "2024-12"},
      {"2025-01", "", "2025-01"},      {"2025-02", PAYMENT, ""},   {"2024-11", PAYMENT, ""},
      {"12/2024", MONTH, ""},          {true, MONTH, ""},          {202412, MONTH, ""},
  };
  // Null, zero, false, an empty string and an empty array all mean that no month was given, so the
  // start month applies. True and 202412 are not empty and are refused as malformed. December 2024
  // shows that the month before a January start crosses the year.
  for (const auto& c : cases) {
    std::string stored;
    EXPECT_EQ(message_of([&] {
                Json r = add("2025-01-10", "2025-01-19", {{"competencia", c.competencia}});
                stored = r["competencia"].get<std::string>();
                // Without this cancellation the next accepted case would be refused as an overlap,
                // since the dates are the same. After a refusal neither this line nor the
                // assignment above runs, and stored stays empty.
                cancel(r["ferias_id"].get<std::int64_t>());
              }),
              c.message)
        << c.competencia;
    EXPECT_EQ(stored, c.stored) << c.competencia;
  }
  // The key left out: the start month, reported back.
  EXPECT_EQ(add("2025-01-10", "2025-01-19")["competencia"], "2025-01");
}

TEST_F(Vacations, ActiveRecordsOfOneEmployeeNeverOverlap) {
  // Both ends belong to the period, so sharing the single day July 15 or July 1 is already an
  // overlap, while a start on July 16 is free.
  std::int64_t first = added("2024-07-01", "2024-07-15");
  EXPECT_EQ(message_of([&] { add("2024-07-15", "2024-07-25"); }), OVERLAP);
  EXPECT_EQ(message_of([&] { add("2024-06-20", "2024-07-01"); }), OVERLAP);
  EXPECT_EQ(message_of([&] { add("2024-06-25", "2024-07-20"); }), OVERLAP);  // around it
  EXPECT_EQ(message_of([&] { add("2024-07-16", "2024-07-25"); }), "");
  // Another employee, absences and cancelled records never block.
  std::int64_t bia = insert_employee("22", "Bia");
  absence(bia, "vacation", "2024-07-01", "2024-07-31");
  EXPECT_EQ(message_of([&] { add("2024-07-01", "2024-07-15", Json::object(), bia); }), "");
  // Cancelling frees the dates: the same period can be registered again, next to the one that
  // begins on July 16.
  cancel(first);
  EXPECT_EQ(message_of([&] { add("2024-07-01", "2024-07-15"); }), "");
}

TEST_F(Vacations, OnlyForCltEmployeesFromTheirHiring) {
  std::int64_t eva = insert_employee("23", "Eva", "FREELANCER", 100);
  // July is closed so that Eva's request breaks two rules, and the message tells which is checked
  // first.
  close_with("2024-07", Json::object(), STAMP);
  // The contract is refused before the month walk.
  EXPECT_EQ(message_of([&] { add("2024-07-01", "2024-07-10", Json::object(), eva); }),
            "Férias são só para funcionários CLT.");
  // The hiring day itself is allowed; a start one day earlier is refused.
  set_employee(ana, "hired_on", "2024-08-05");
  EXPECT_EQ(message_of([&] { add("2024-08-04", "2024-08-14"); }), "Férias antes do início do contrato.");
  EXPECT_EQ(message_of([&] { add("2024-08-05", "2024-08-14"); }), "");
  // Archived or terminated employees are not refused for that.
  std::int64_t gone = insert_employee("24", "Gil");
  set_employee(gone, "active", 0);
  set_employee(gone, "terminated_on", "2024-01-31");
  EXPECT_EQ(message_of([&] { add("2024-09-01", "2024-09-10", Json::object(), gone); }), "");
}

TEST_F(Vacations, EveryMonthOfTheSpanMustBeOpenAcrossTheYear) {
  // Paid in December, from 20 January to 18 February: December, January and February.
  Json period = {{"competencia", "2024-12"}};
  for (const char* closed : {"2024-12", "2025-01", "2025-02"}) {
    close_with(closed, Json::object(), STAMP);
    std::string before = dump();
    EXPECT_EQ(message_of([&] { add("2025-01-20", "2025-02-18", period); }), CLOSED) << closed;
    EXPECT_EQ(dump(), before) << closed;
    // Reopens the month, so each pass has a single closed month to blame.
    connect().run("DELETE FROM month_closures");
  }
  // November and March lie just outside the span from payment month to end month, so closing them
  // must not block the registration.
  close_with("2024-11", Json::object(), STAMP);
  close_with("2025-03", Json::object(), STAMP);
  std::int64_t id = added("2025-01-20", "2025-02-18", period);

  // Cancelling walks the same span.
  close_with("2025-02", Json::object(), STAMP);
  EXPECT_EQ(message_of([&] { cancel(id); }), CLOSED);
  // The refused cancellation left the record active, so it succeeds once February is open again.
  connect().run("DELETE FROM month_closures WHERE competence='2025-02'");
  EXPECT_EQ(cancel(id), (Json{{"ok", true}}));

  // The walk steps to the month after each one: a period ending in the last allowed month is
  // refused as a month out of range, and so is one whose month before the start is.
  EXPECT_EQ(message_of([&] { add("2199-12-01", "2199-12-10"); }), MONTH);
  EXPECT_EQ(message_of([&] { add("1900-01-01", "1900-01-10"); }), MONTH);
  EXPECT_EQ(message_of([&] { add("2199-11-01", "2199-11-10"); }), "");
}

TEST_F(Vacations, AmountsReplaceEveryValueOfAnActiveRecord) {
  // Payment in June and vacation in July keep the two months apart, which the closed-month checks
  // at the end rely on.
  std::int64_t id = added("2024-07-01", "2024-07-20", {{"competencia", "2024-06"}, {"obs", "nota"}});
  EXPECT_EQ(value(id, {{"bruto_cents", 300000}, {"desc_cents", 45000}, {"obs", " INSS e IRRF "}}), (Json{{"ok", true}}));
  Json r = row(id);
  EXPECT_EQ(r["bruto_cents"], 300000);
  EXPECT_EQ(r["desc_cents"], 45000);
  EXPECT_EQ(r["obs"], "INSS e IRRF");
  EXPECT_EQ(last_audit(), (Json{{"action", "Valores de férias lançados"},
                                {"detail", "21 | 2024-07-01 a 2024-07-20 | bruto 300000 | descontos 45000 centavos"}}));
  value(id, {{"bruto_cents", 1000}, {"desc_cents", 1000}});  // equal amounts pass
  EXPECT_EQ(row(id)["obs"], "");
  // Missing keys do not keep the old values: amounts go back to zero and the note to empty. The
  // comparison with the earlier row shows that nothing else changed.
  value(id);
  Json cleared = r;
  cleared.update({{"bruto_cents", 0}, {"desc_cents", 0}, {"obs", ""}});
  EXPECT_EQ(json_text::dumps(row(id)), json_text::dumps(cleared));
  EXPECT_EQ(message_of([&] { value(id, {{"bruto_cents", 1000}, {"desc_cents", 1001}}); }),
            "Os descontos das férias não podem ser maiores que o valor bruto.");

  // Only the payment month guards the amounts; the closed-month refusal comes before the
  // deductions check.
  close_with("2024-07", Json::object(), STAMP);
  // July is closed, but June pays, so the amounts can still change. Cancelling walks both months
  // and is refused.
  EXPECT_EQ(message_of([&] { value(id, {{"bruto_cents", 5}}); }), "");
  EXPECT_EQ(message_of([&] { cancel(id); }), CLOSED);
  close_with("2024-06", Json::object(), STAMP);
  // Missing gross counts as zero, so deductions of 9 would also be too high; the closed month is
  // reported instead.
  EXPECT_EQ(message_of([&] { value(id, {{"desc_cents", 9}}); }), CLOSED);
}

TEST_F(Vacations, CancellationIsFinal) {
  std::int64_t id = added("2024-07-01", "2024-07-20");
  value(id, {{"bruto_cents", 100}});
  EXPECT_EQ(cancel(id), (Json{{"ok", true}}));
  // The row is kept and only marked inactive, so it can still be read by id.
  Json r = row(id);
  EXPECT_EQ(r["ativo"], 0);
  EXPECT_EQ(r["bruto_cents"], 100);  // kept as history
  EXPECT_EQ(last_audit(), (Json{{"action", "Férias canceladas"},
                                {"detail", "21 | 2024-07-01 a 2024-07-20 | correção; ajustes desfeitos"}}));
  const std::string before = dump();
  // A cancelled record is answered like an unknown one, and neither attempt writes anything, not
  // even an audit entry.
  EXPECT_EQ(message_of([&] { cancel(id); }), NOT_FOUND);
  EXPECT_EQ(message_of([&] { value(id); }), NOT_FOUND);
  EXPECT_EQ(dump(), before);
}

TEST_F(Vacations, EarlierVacationsSettledUpToADate) {
  auto settle = [&](const Json& p) { return book().ferias_anteriores(p); };
  auto settled = [&] { return *connect().text_value("SELECT ferias_quitado_ate FROM employees WHERE id=?", {ana}); };
  for (const char* form : {"31122023", "31/12/2023", " 2023-12-31 "}) {
    // Clearing the column first makes each written form prove itself; otherwise a form that stored
    // nothing would pass on the previous value.
    connect().run("UPDATE employees SET ferias_quitado_ate='' WHERE id=?", {ana});
    EXPECT_EQ(settle({{"employee_id", ana}, {"quitado_ate", form}}), (Json{{"ok", true}}));
    EXPECT_EQ(settled(), "2023-12-31") << form;
    EXPECT_EQ(last_audit(),
              (Json{{"action", "Férias anteriores informadas"}, {"detail", "21 | períodos até 2023-12-31 em dia"}}));
  }
  EXPECT_EQ(*connect().text_value("SELECT updated_at FROM employees WHERE id=?", {ana}), STAMP);
  for (const Json& p : {Json{{"employee_id", ana}}, Json{{"employee_id", ana}, {"quitado_ate", nullptr}},
                        Json{{"employee_id", ana}, {"quitado_ate", ""}}}) {
    // A date is stored first, so the empty result shows that an absent, null or empty value erases
    // it.
    settle({{"employee_id", ana}, {"quitado_ate", "2020-01-01"}});
    settle(p);
    EXPECT_EQ(settled(), "") << p;
    EXPECT_EQ(last_audit()["detail"], "21 | períodos até (nenhum) em dia") << p;
  }
  // Any employee and any date: a freelancer, an archived one, a date in a closed month.
  std::int64_t eva = insert_employee("25", "Eva", "FREELANCER", 100);
  set_employee(eva, "active", 0);
  close_with("2030-01", Json::object(), STAMP);
  // There is no check of contract, active flag or closed month here, unlike registration.
  EXPECT_EQ(message_of([&] { settle({{"employee_id", eva}, {"quitado_ate", "2030-01-15"}}); }), "");
}

// Every refusal, in the order the checks run, and the database left exactly as it was.
TEST_F(Vacations, RefusalsChangeNothing) {
  std::int64_t eva = insert_employee("23", "Eva", "FREELANCER", 100);
  set_employee(ana, "hired_on", "2024-01-10");
  // Three vacations serve the cases: july is active and open, gone is cancelled, and closed is
  // paid in March and taken in April. March has to be closed after that last registration, which
  // would otherwise be refused.
  std::int64_t july = added("2024-07-01", "2024-07-20");
  std::int64_t gone = added("2024-09-01", "2024-09-10");
  cancel(gone);
  std::int64_t closed = added("2024-04-01", "2024-04-10", {{"competencia", "2024-03"}});
  close_with("2024-03", Json::object(), STAMP);
  // One run of 251 characters with no spaces, so trimming cannot shorten it.
  const std::string long_text(251, 'x');
  // Many requests hold a second fault that a later check would report. In the case with employee
  // 999 and a payment month after the start, the payment message shows that the month is checked
  // before the employee is looked up. A settled date of spaces is refused as incomplete, although
  // an empty string clears the date.
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string message;
  } cases[] = {
      {"id as text", [&] { book().registrar_ferias({{"employee_id", "21"}, {"inicio", 1}}); }, "Funcionário inválido."},
      {"id true", [&] { book().registrar_ferias({{"employee_id", true}}); }, "Funcionário inválido."},
      {"start absent", [&] { book().registrar_ferias({{"employee_id", ana}, {"fim", "x"}}); }, "Data inválida."},
      {"start incomplete before end", [&] { add("1/7/2024", 5); }, "Informe uma data completa: DDMMAAAA."},
      {"end no such day", [&] { add("2024-07-01", "2024-06-31"); }, "Essa data não existe no calendário."},
      {"obs a number before the day count", [&] { add("2024-07-01", "2024-07-01", {{"obs", 1}}); },
       "Observação: texto inválido."},
      {"obs null before the order", [&] { add("2024-07-10", "2024-07-01", {{"obs", nullptr}}); },
       "Observação: texto inválido."},
      {"obs of 251", [&] { add("2024-07-10", "2024-07-01", {{"obs", long_text}}); },
       "Observação: preencha um texto válido."},
      {"end before start before payment month", [&] { add("2024-07-10", "2024-07-01", {{"competencia", "x"}}); },
       "O fim das férias deve ser igual ou posterior ao início."},
      {"count before payment month", [&] { add("2024-07-01", "2024-08-15", {{"competencia", "x"}}); }, ABOVE},
      {"payment month malformed", [&] { add("2024-11-01", "2024-11-10", {{"competencia", "2024-13"}}); }, MONTH},
      {"payment month after", [&] { add("2024-11-01", "2024-11-10", {{"competencia", "2024-12"}}, 999); }, PAYMENT},
      {"unknown employee", [&] { add("2024-11-01", "2024-11-10", Json::object(), 999); }, "Funcionário não encontrado."},
      {"freelancer", [&] { add("2024-07-01", "2024-07-10", Json::object(), eva); }, "Férias são só para funcionários CLT."},
      {"before hiring, before the overlap", [&] { add("2024-01-09", "2024-01-20"); }, "Férias antes do início do contrato."},
      {"overlap before the closed month", [&] { add("2024-03-25", "2024-04-05"); }, OVERLAP},
      {"closed month", [&] { add("2024-03-20", "2024-03-30"); }, CLOSED},
      {"values id zero", [&] { value(0, {{"bruto_cents", -1}}); }, "Férias inválido."},
      {"values id as text", [&] { book().salvar_ferias({{"ferias_id", "1"}}); }, "Férias inválido."},
      {"gross null", [&] { value(july, {{"bruto_cents", nullptr}, {"desc_cents", "x"}}); }, MONEY},
      {"deductions fraction before obs", [&] { value(july, {{"desc_cents", 1.5}, {"obs", 1}}); }, MONEY},
      {"values obs not text", [&] { value(july, {{"obs", Json::array()}}); }, "Observação: texto inválido."},
      {"values unknown", [&] { value(999); }, NOT_FOUND},
      {"values cancelled", [&] { value(gone); }, NOT_FOUND},
      {"values closed payment month before the deductions",
       [&] { value(closed, {{"bruto_cents", 1}, {"desc_cents", 2}}); }, CLOSED},
      {"deductions above gross", [&] { value(july, {{"bruto_cents", 1}, {"desc_cents", 2}}); },
       "Os descontos das férias não podem ser maiores que o valor bruto."},
      {"cancel id negative", [&] { book().cancelar_ferias({{"ferias_id", -3}}); }, "Férias inválido."},
      {"cancel cancelled", [&] { cancel(gone); }, NOT_FOUND},
      {"cancel closed span", [&] { cancel(closed); }, CLOSED},
      {"settle id as text before the date", [&] { book().ferias_anteriores({{"employee_id", "5"}, {"quitado_ate", 5}}); },
       "Funcionário inválido."},
      {"settle number", [&] { book().ferias_anteriores({{"employee_id", ana}, {"quitado_ate", 20231231}}); },
       "Data inválida."},
      {"settle spaces", [&] { book().ferias_anteriores({{"employee_id", ana}, {"quitado_ate", "   "}}); },
       "Informe uma data completa: DDMMAAAA."},
      {"settle no such day", [&] { book().ferias_anteriores({{"employee_id", ana}, {"quitado_ate", "30/02/2023"}}); },
       "Essa data não existe no calendário."},
      {"settle 1899", [&] { book().ferias_anteriores({{"employee_id", ana}, {"quitado_ate", "01/01/1899"}}); },
       "Ano fora do intervalo permitido."},
      {"settle unknown", [&] { book().ferias_anteriores({{"employee_id", 999}}); }, "Funcionário não encontrado."},
  };
  for (const auto& c : cases) {
    // The dump is taken anew for each case, so a change is blamed on the case that made it.
    std::string before = dump();
    EXPECT_EQ(message_of(c.run), c.message) << c.name;
    EXPECT_EQ(dump(), before) << c.name;
  }
}

TEST_F(Vacations, AFailureAtTheLastWriteUndoesEachOperation) {
  // The record must stay active through the whole loop, since the amounts and cancel cases use it.
  // That holds only if each failed operation is undone.
  std::int64_t id = added("2024-07-01", "2024-07-20");
  value(id, {{"bruto_cents", 100}});
  struct Case {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"register", [&] { add("2024-08-01", "2024-08-10"); }},
      {"amounts", [&] { value(id, {{"bruto_cents", 900}, {"obs", "nova"}}); }},
      {"cancel", [&] { cancel(id); }},
      {"settled before use", [&] { book().ferias_anteriores({{"employee_id", ana}, {"quitado_ate", "2023-12-31"}}); }},
  };
  for (const auto& c : cases) {
    const std::string before = dump();
    {
      // The inner block ends the failing audit before the database is dumped. The exception comes
      // from the audit write, after the operation's own change, so an equal dump proves that both
      // belong to one transaction.
      testsupport::FailingAudit failing(db_file);
      EXPECT_THROW(c.run(), SQLite::Exception) << c.name;
    }
    EXPECT_EQ(dump(), before) << c.name;
  }
}

}  // namespace
