// The management block through the server: its month check before its own 404, the reports
// passed through as the management module builds them (today from the program's clock), the
// evolution's month count, and the employee sheet.
#include <gtest/gtest.h>

#include "common/json_text.h"
#include "gestao/gestao.h"
#include "server/backups.h"
#include "store/data_access.h"
#include "support/http_app.h"
#include "support/month_records.h"

namespace {

using testsupport::keys_of;

const std::string MONTH_MESSAGE = "Competência inválida. Use MM/AAAA, entre 1900 e 2199.";
// Compared as text, so the order of the keys and the spacing count as well as the empty values.
const std::string EMPTY_SHEET = R"({"historico": [], "periodos": null, "ferias": [], "ausencias": [], "planos": []})";

class ManagementRoutes : public testsupport::HttpAppTest {
 protected:
  void pay(std::int64_t eid, const std::string& month, const std::string& rubric, std::int64_t cents) {
    // The outermost braces after "items" make an array; the pair inside them is its single object
    // with the employee and the amount.
    book().save_manual(Json{{"month", month}, {"rubric", rubric}, {"items", {{{"employee_id", eid}, {"cents", cents}}}}});
  }

  /// Ana (CLT since 2022-03-01), Bruno (CLT since 2023-08-15), Fred (freelancer).
  void staff() {
    ana = insert_employee("1", "Ana Souza");
    bruno = insert_employee("2", "Bruno Lima");
    fred = insert_employee("3", "Fred Diarista", "FREELANCER", 12000);
    // Hire dates are given to Ana and Bruno alone; Fred stays without one, and the sheet test
    // expects no vacation standing for him.
    book().save_employee(Json{{"hired_on", "2022-03-01"}}, Json(ana));
    book().save_employee(Json{{"hired_on", "2023-08-15"}}, Json(bruno));
  }

  /// The reply's JSON text, after checking the status.
  std::string text_of(const std::string& target) {
    auto reply = get(target);
    // The target and body are printed on failure, because many tests reach this line through the
    // same helper.
    EXPECT_EQ(reply.status, 200) << target << " " << reply.body;
    return reply.body;
  }

  std::int64_t ana = 0, bruno = 0, fred = 0;
};

Json with_items(Json list) { return Json{{"items", std::move(list)}}; }

TEST_F(ManagementRoutes, TheBlockChecksItsMonthBeforeItsOwnNotFound) {
  struct Case {
    std::string target;
    int status;
    std::string error;
  };
  // A bad month wins over an unknown route and over a bad employee id: nada?month=abc gives 400,
  // not 404, and the sheet with both values unreadable reports the month. Paths are matched
  // exactly, so PAINEL in capitals is not found.
  const std::vector<Case> cases = {
      {"/api/gestao/nada", 404, "Rota não encontrada."},
      {"/api/gestao/nada?month=2024-05", 404, "Rota não encontrada."},
      {"/api/gestao/", 404, "Rota não encontrada."},
      {"/api/gestao/PAINEL", 404, "Rota não encontrada."},
      {"/api/gestao/nada?month=abc", 400, MONTH_MESSAGE},
      {"/api/gestao/painel?month=2024-13", 400, MONTH_MESSAGE},
      {"/api/gestao/lembretes?month=05%2F2024", 400, MONTH_MESSAGE},
      {"/api/funcionario/ficha?month=abc&employee_id=abc", 400, MONTH_MESSAGE},
      {"/api/funcionario/ficha?employee_id=abc", 400, "Funcionário inválido."},
      {"/api/funcionario/ficha?employee_id=1.5", 400, "Funcionário inválido."},
      // Outside the block: no month check, the end of the chain.
      {"/api/gestao?month=abc", 404, "Rota não encontrada."},
      {"/api/funcionario/ficha/?month=abc", 404, "Rota não encontrada."},
      {"/api/gestaoX/painel?month=abc", 404, "Rota não encontrada."},
  };
  for (const auto& c : cases) {
    auto reply = get(c.target);
    EXPECT_EQ(reply.status, c.status) << c.target;
    EXPECT_EQ(reply.error(), c.error) << c.target;
  }
}

TEST_F(ManagementRoutes, ReportsPassThroughForTheGivenOrCurrentMonth) {
  staff();
  pay(ana, "2024-05", "salary", 200000);
  pay(bruno, "2024-05", "salary", 150000);
  pay(bruno, "2024-05", "vale", 20000);
  pay(ana, "2024-04", "salary", 180000);
  book().registrar_ferias(Json{{"employee_id", bruno}, {"inicio", "2024-05-06"}, {"fim", "2024-05-20"}});

  // Taken after the records are written; the expected reports are built directly from the
  // management module and compared with what the routes send.
  const Payroll pr = book();
  const calendar::Date today{2024, 5, 31};  // the fixed clock's date
  // With no month the server falls back to the clock's, 2024-05, so both queries must give the
  // same replies.
  for (std::string query : {"", "?month=2024-05"}) {
    const Json state = pr.get_state("2024-05");
    Json expected_panel = Json::object();
    expected_panel["origens"] = gestao::origens(pr, state);
    expected_panel["pendencias"] = gestao::pendencias(pr, state);
    expected_panel["comparativo"] = gestao::comparativo(pr, "2024-05");
    auto panel = Json::parse(text_of("/api/gestao/painel" + query));
    // Checks the order of the keys, not just their presence.
    EXPECT_EQ(keys_of(panel), (std::vector<std::string>{"origens", "pendencias", "comparativo"}));
    // Comparing the dumped text makes key order inside each report count too.
    EXPECT_EQ(json_text::dumps(panel), json_text::dumps(expected_panel));

    // Some reports need a database connection besides the month's state, so the expected values
    // are made inside this callback.
    server::database([&](db::Connection& c) {
      EXPECT_EQ(text_of("/api/gestao/lembretes" + query),
                json_text::dumps(with_items(gestao::lembretes(pr, c, state, server::ultimo_backup_data(), today))));
      EXPECT_EQ(text_of("/api/gestao/calendario" + query), json_text::dumps(gestao::calendario(pr, c, state, today)));
      EXPECT_EQ(text_of("/api/gestao/periodos" + query),
                json_text::dumps(with_items(gestao::periodos(c, state["employees"], today))));
    });
    // With no n in the query the route must use twelve months, the count passed here.
    EXPECT_EQ(text_of("/api/gestao/evolucao" + query), json_text::dumps(gestao::evolucao(pr, "2024-05", 12)));
  }
  // Another month named: its own reports.
  EXPECT_EQ(Json::parse(text_of("/api/gestao/calendario?month=2023-11"))["month"], "2023-11");
}

TEST_F(ManagementRoutes, TodayAndTheDefaultMonthComeFromTheProgramsClock) {
  staff();
  book().registrar_ferias(Json{{"employee_id", ana}, {"inicio", "2023-04-03"}, {"fim", "2023-05-02"}});
  std::vector<std::string> replies;
  for (calendar::Date today : {calendar::Date{2024, 2, 10}, calendar::Date{2024, 12, 20}}) {
    // One second before local midnight: in a zone behind UTC the UTC date is already the next day,
    // so a date taken from UTC would not match.
    clock.at = wallclock::from_local(today.year, today.month, today.day, 23, 59, 59);
    // The first seven characters are year and month, as in 2024-02 from 2024-02-10.
    const std::string month = calendar::format(today).substr(0, 7);
    const Payroll pr = book();
    const Json state = pr.get_state(month);
    server::database([&](db::Connection& c) {
      replies.push_back(text_of("/api/gestao/periodos"));
      EXPECT_EQ(replies.back(), json_text::dumps(with_items(gestao::periodos(c, state["employees"], today))));
      EXPECT_EQ(text_of("/api/gestao/calendario"), json_text::dumps(gestao::calendario(pr, c, state, today)));
    });
  }
  // Guards against a test that passes because the date has no effect: ten months apart, the
  // periods must differ.
  EXPECT_NE(replies[0], replies[1]);
}

TEST_F(ManagementRoutes, EvolutionCoversThreeToTwentyFourMonthsAndTwelveWhenUnreadable) {
  // Readable numbers are clamped to 3..24, so 1 gives 3 and 100 gives 24. Numbers too large for an
  // integer are clamped by their sign rather than treated as unreadable. Text, fractions and an
  // empty value fall back to 12. Surrounding white space and a plus sign are accepted (%205%0A is
  // a 5 between a space and a line feed), and the first of repeated values counts.
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"", 12},   {"&n=", 12},     {"&n=1", 3},       {"&n=3", 3},       {"&n=24", 24},
      {"&n=100", 24}, {"&n=-5", 3}, {"&n=abc", 12},  {"&n=2.5", 12},    {"&n=%205%0A", 5},
      {"&n=%2B7", 7}, {"&n=99999999999999999999", 24}, {"&n=-99999999999999999999", 3}, {"&n=5&n=20", 5},
  };
  for (const auto& [n, months] : cases) {
    auto series = Json::parse(text_of("/api/gestao/evolucao?month=2024-05" + n));
    // Stops here on a mismatch, because back() on an empty list is undefined.
    ASSERT_EQ(series["meses"].size(), months) << n;
    EXPECT_EQ(series["meses"].back()["month"], "2024-05") << n;
  }
  // Twelve months ending in 1900-05 would begin in 1899-06, before the first year allowed, so the
  // whole request is refused.
  auto early = get("/api/gestao/evolucao?month=1900-05");
  EXPECT_EQ(early.status, 400);
  EXPECT_EQ(early.error(), MONTH_MESSAGE);
  // Fourteen months ending in 1901-02 begin exactly in 1900-01, the earliest month accepted.
  EXPECT_EQ(Json::parse(text_of("/api/gestao/evolucao?month=1901-02&n=14"))["meses"][0]["month"], "1900-01");
}

TEST_F(ManagementRoutes, SheetOfNoEmployeeIsEmpty) {
  staff();
  pay(ana, "2024-05", "salary", 100000);
  // A missing, zero, negative, unknown or oversized id gives an empty sheet with status 200; an id
  // that is not a whole number is the 400 of the first test.
  for (std::string query : {"", "?employee_id=0", "?employee_id=-4", "?employee_id=999", "?employee_id=99999999999999999999"}) {
    EXPECT_EQ(text_of("/api/funcionario/ficha" + query), EMPTY_SHEET) << query;
  }
}

TEST_F(ManagementRoutes, SheetHistoryHasTheMonthsWithTheEmployeesTotalsOldestFirst) {
  staff();
  pay(ana, "2023-05", "salary", 999);  // thirteen months back: outside the history
  // The oldest month inside the window: twelve months ending in 2024-05 start here.
  pay(ana, "2023-06", "salary", 1000);
  pay(bruno, "2024-02", "salary", 100000);  // a month with totals, none of them Ana's
  pay(ana, "2024-03", "salary", 50000);
  // Closing freezes the month with Ana's 50000, before the extra entry is inserted.
  book().close("2024-03");
  // Written behind the closed month's back: its frozen state is what counts.
  connect().run("INSERT INTO entries(employee_id,competence,rubric,cents,source,updated_at) VALUES(?,?,?,?,?,?)",
                {ana, "2024-03", "grat", 777, "manual", "2024-04-01T00:00:00-03:00"});
  pay(ana, "2024-04", "vale", 5000);  // debits only
  pay(ana, "2024-05", "salary", 200000);
  pay(ana, "2024-05", "grat", 10000);
  pay(ana, "2024-05", "comp_merc", 30000);
  pay(ana, "2024-06", "salary", 1);  // after the chosen month

  auto sheet = Json::parse(text_of("/api/funcionario/ficha?month=2024-05&employee_id=" + std::to_string(ana)));
  EXPECT_EQ(keys_of(sheet), (std::vector<std::string>{"historico", "periodos", "ferias", "ausencias", "planos"}));
  // Months without totals for Ana are left out, 2024-02 among them, though Bruno was paid then.
  // March stays at 50000 without the later 777. April has a debit alone, so its net is negative.
  // In May the credits are 200000 + 10000 = 210000 and the debits 30000, which leaves 180000.
  EXPECT_EQ(json_text::dumps(sheet["historico"]),
            R"([{"month": "2023-06", "credits": 1000, "debits": 0, "net": 1000, "fechada": false}, )"
            R"({"month": "2024-03", "credits": 50000, "debits": 0, "net": 50000, "fechada": true}, )"
            R"({"month": "2024-04", "credits": 0, "debits": 5000, "net": -5000, "fechada": false}, )"
            R"({"month": "2024-05", "credits": 210000, "debits": 30000, "net": 180000, "fechada": false}])");
  // The month defaults to the clock's (2024-05).
  EXPECT_EQ(Json::parse(text_of("/api/funcionario/ficha?employee_id=" + std::to_string(ana)))["historico"],
            sheet["historico"]);
}

TEST_F(ManagementRoutes, SheetShowsVacationStandingActiveVacationsAndAbsencesLatestFirst) {
  staff();
  auto first = book().registrar_ferias(Json{{"employee_id", ana}, {"inicio", "2024-07-01"}, {"fim", "2024-07-15"}});
  // Registered between the two that stay and then cancelled, so the sheet must drop it while
  // keeping the others in order.
  auto cancelled = book().registrar_ferias(Json{{"employee_id", ana}, {"inicio", "2024-09-02"}, {"fim", "2024-09-11"}});
  book().cancelar_ferias(Json{{"ferias_id", cancelled["ferias_id"]}});
  auto latest = book().registrar_ferias(Json{{"employee_id", ana}, {"inicio", "2024-11-04"}, {"fim", "2024-11-13"}});
  book().registrar_ferias(Json{{"employee_id", bruno}, {"inicio", "2024-08-05"}, {"fim", "2024-08-14"}});
  book().add_absence(Json{{"employee_id", ana}, {"kind", "vacation"}, {"start_date", "2023-01-02"}, {"end_date", "2023-01-10"}});
  // An absence with no end yet: the empty end date must come back as an empty string, not null.
  book().add_absence(Json{{"employee_id", ana}, {"kind", "inss"}, {"start_date", "2024-12-02"}, {"end_date", ""}});
  // Belongs to Bruno, so it must be missing from Ana's sheet; his own sheet is checked for it at
  // the end.
  book().add_absence(Json{{"employee_id", bruno}, {"kind", "inss"}, {"start_date", "2024-01-08"}, {"end_date", "2024-01-09"}});

  auto sheet = Json::parse(text_of("/api/funcionario/ficha?month=2024-05&employee_id=" + std::to_string(ana)));
  const Json state = book().get_state("2024-05");
  Json expected_periods = server::database([&](db::Connection& c) {
    return gestao::periodos(c, state["employees"], calendar::Date{2024, 5, 31});
  });
  // Must hold before the first element is taken as Ana's.
  ASSERT_EQ(expected_periods.size(), 2u);  // Ana and Bruno; the freelancer has none
  EXPECT_EQ(json_text::dumps(sheet["periodos"]), json_text::dumps(expected_periods[0]));

  ASSERT_EQ(sheet["ferias"].size(), 2u);
  // Latest start first, the reverse of the order in which they were registered.
  EXPECT_EQ(sheet["ferias"][0]["id"], latest["ferias_id"]);
  EXPECT_EQ(sheet["ferias"][1]["id"], first["ferias_id"]);
  EXPECT_EQ(keys_of(sheet["ferias"][0]), (std::vector<std::string>{"id", "employee_id", "inicio", "fim", "competencia",
                                                                   "bruto_cents", "desc_cents", "obs", "criado", "ativo"}));
  ASSERT_EQ(sheet["ausencias"].size(), 2u);
  EXPECT_EQ(sheet["ausencias"][0]["start_date"], "2024-12-02");
  EXPECT_EQ(sheet["ausencias"][0]["end_date"], "");
  EXPECT_EQ(sheet["ausencias"][1]["start_date"], "2023-01-02");
  EXPECT_EQ(keys_of(sheet["ausencias"][0]),
            (std::vector<std::string>{"id", "employee_id", "kind", "start_date", "end_date", "note", "created_at"}));

  auto freelancer = Json::parse(text_of("/api/funcionario/ficha?month=2024-05&employee_id=" + std::to_string(fred)));
  EXPECT_TRUE(freelancer["periodos"].is_null());
  // Once archived, Bruno loses his vacation standing in the month he left, but his recorded
  // absence still shows.
  book().archive(Json{{"employee_id", bruno}, {"date", "2024-05-10"}});
  auto archived = Json::parse(text_of("/api/funcionario/ficha?month=2024-05&employee_id=" + std::to_string(bruno)));
  EXPECT_TRUE(archived["periodos"].is_null());
  EXPECT_EQ(archived["ausencias"].size(), 1u);
}

}  // namespace

// The unnamed namespace above is closed, but its names remain visible in this translation unit, so
// the fixture can still be used.
TEST_F(ManagementRoutes, SheetListsOnlyTheEmployeesPlansNewestFirst) {
  staff();
  // Creates a plan of three instalments of 30000 and returns its id, for comparison with the ids
  // on the sheet.
  const auto plan = [&](std::int64_t eid, const std::string& start) {
    return book().create_plan(Json{{"employee_id", eid}, {"rubric", "vale"}, {"kind", "installment"},
                                   {"start_month", start}, {"amount_cents", 30000}, {"count", 3}})["plan_id"];
  };
  const Json older = plan(ana, "2024-02");
  // Created between Ana's two plans, so a list that was not filtered by employee would have three
  // entries with Bruno's in the middle.
  plan(bruno, "2024-03");
  const Json newer = plan(ana, "2024-04");

  auto sheet = Json::parse(text_of("/api/funcionario/ficha?month=2024-05&employee_id=" + std::to_string(ana)));
  ASSERT_EQ(sheet["planos"].size(), 2u);
  EXPECT_EQ(sheet["planos"][0]["id"], newer);
  EXPECT_EQ(sheet["planos"][1]["id"], older);
  // The newest plan of all is also Ana's newest, so the first of the full list must match the
  // sheet's first, field for field and in the same key order.
  EXPECT_EQ(json_text::dumps(sheet["planos"][0]), json_text::dumps(book().plans()[0]));
}
