// One month's payroll run end to end over HTTP on a fresh data folder, from the company's name
// to closing the month, checked against figures worked out by hand.
#include <gtest/gtest.h>

#include <map>

#include "support/http_app.h"

namespace {

using testsupport::HttpReply;

class MonthRun : public testsupport::HttpAppTest {
 protected:
  /// A POST that must succeed; its reply.
  Json ok(const std::string& path, const Json& body) {
    HttpReply reply = post(path, body);
    EXPECT_EQ(reply.status, 200) << path << " " << reply.body;
    return reply.json();
  }
  Json state(const std::string& month) {
    HttpReply reply = get("/api/state?month=" + month);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json();
  }
  std::int64_t count(const std::string& sql) { return *connect().int_value(sql); }
};

/// The month's totals as "employee_id:rubric" → cents.
std::map<std::string, std::int64_t> totals(const Json& state) {
  std::map<std::string, std::int64_t> out;
  for (const Json& e : state["entries"]) {
    out[std::to_string(e["employee_id"].get<std::int64_t>()) + ":" + e["rubric"].get<std::string>()] =
        e["cents"].get<std::int64_t>();
  }
  return out;
}

/// Each person's net: credits less debits, by the kinds the state's own catalogue gives.
std::map<std::int64_t, std::int64_t> nets(const Json& state) {
  std::map<std::string, std::string> kinds;
  for (const Json& r : state["rubrics"]) kinds[r["id"].get<std::string>()] = r["kind"].get<std::string>();
  std::map<std::int64_t, std::int64_t> out;
  for (const Json& e : state["entries"]) {
    const auto cents = e["cents"].get<std::int64_t>();
    const bool credit = kinds.at(e["rubric"].get<std::string>()) == "credit";
    out[e["employee_id"].get<std::int64_t>()] += credit ? cents : -cents;
  }
  return out;
}

TEST_F(MonthRun, AWholeMonthFromRegistrationToClosingAndReopening) {
  // The company.
  ok("/api/settings", {{"company", "  Padaria   Kavu "}, {"cnpj", "12.345.678/0001-90"}});

  // The staff: a registration is stored without leading zeros and stays taken in any spelling.
  Json ana = ok("/api/employees", {{"reg", "007"}, {"full_name", "Ana Souza"}, {"short_name", "Ana"},
                                   {"sector", "Loja"}, {"job_title", "Caixa"}, {"hired_on", "10/01/2020"}});
  EXPECT_EQ(ana, Json::parse(R"({"ok": true, "employee_id": 1})"));
  EXPECT_EQ(*connect().text_value("SELECT reg FROM employees WHERE id=1"), "7");
  HttpReply taken = post("/api/employees", {{"reg", "0007"}, {"full_name", "Outra Pessoa"}, {"short_name", "Outra"}});
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(taken.error(), "Esse registro já pertence a outro funcionário, inclusive arquivado.");
  ok("/api/employees", {{"reg", "8"}, {"full_name", "Bruno Lima"}, {"short_name", "Bruno"}, {"hired_on", "2021-03-01"}});
  ok("/api/employees", {{"reg", "9"}, {"full_name", "Carla Dias"}, {"short_name", "Carla"},
                        {"contract", "FREELANCER"}, {"daily_cents", 15000}});
  ok("/api/employees", {{"reg", "10"}, {"full_name", "Davi Rocha"}, {"short_name", "Davi"}, {"hired_on", "2022-01-01"}});
  const int ANA = 1, BRUNO = 2, CARLA = 3, DAVI = 4;

  // The working month, then a recurring value and an advance in three installments.
  EXPECT_EQ(ok("/api/month", {{"month", "2024-05"}}), Json::parse(R"({"ok": true, "month": "2024-05"})"));
  EXPECT_EQ(ok("/api/plans", {{"employee_id", ANA}, {"rubric", "passage"}, {"kind", "recurring"},
                              {"start_month", "2024-05"}, {"amount_cents", 20000}}),
            Json::parse(R"({"ok": true, "plan_id": 1, "installments": []})"));
  EXPECT_EQ(ok("/api/plans", {{"employee_id", BRUNO}, {"rubric", "vale"}, {"kind", "installment"},
                              {"start_month", "2024-05"}, {"amount_cents", 60000}, {"count", 3}}),
            Json::parse(R"({"ok": true, "plan_id": 2, "installments": [20000, 20000, 20000]})"));
  // Choosing the month again prepares nothing twice.
  const auto audits_before = audit_actions().size();
  const auto items_before = count("SELECT COUNT(*) FROM scheduled_items");
  ok("/api/month", {{"month", "2024-05"}});
  EXPECT_EQ(audit_actions().size(), audits_before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM scheduled_items"), items_before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM scheduled_items WHERE competence='2024-05'"), 2);

  // Manual values: a batch naming an unknown employee is refused whole; so is one too long.
  HttpReply unknown = post("/api/entries/bulk", {{"month", "2024-05"}, {"rubric", "salary"},
                                                 {"items", {{{"employee_id", ANA}, {"cents", 300000}},
                                                            {{"employee_id", 99}, {"cents", 1}}}}});
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(unknown.error(), "Funcionário não encontrado.");
  Json too_many = Json::array();
  for (int i = 1; i <= 5001; ++i) too_many.push_back({{"employee_id", i}, {"cents", 1}});
  HttpReply long_batch = post("/api/entries/bulk", {{"month", "2024-05"}, {"rubric", "salary"}, {"items", too_many}});
  EXPECT_EQ(long_batch.status, 400);
  EXPECT_EQ(long_batch.error(), "Lista inválida.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM entries"), 0);
  EXPECT_EQ(ok("/api/entries/bulk", {{"month", "2024-05"}, {"rubric", "salary"},
                                     {"items", {{{"employee_id", ANA}, {"cents", 300000}},
                                                {{"employee_id", BRUNO}, {"cents", 250000}},
                                                {{"employee_id", DAVI}, {"cents", 180000}}}}}),
            Json::parse(R"({"ok": true, "updated": 3})"));
  ok("/api/entries/bulk",
     {{"month", "2024-05"}, {"rubric", "comp_merc"}, {"items", {{{"employee_id", BRUNO}, {"cents", 400000}}}}});

  // Freelancer days, a vacation paid in May for June, and a termination with its amounts.
  EXPECT_EQ(ok("/api/freelance/days",
               {{"month", "2024-05"}, {"employee_id", CARLA}, {"days", {"2024-05-06", "2024-05-07", "08/05/2024"}}}),
            Json::parse(R"({"ok": true, "days": 3, "total_cents": 45000})"));
  EXPECT_EQ(ok("/api/ferias", {{"employee_id", ANA}, {"inicio", "2024-06-03"}, {"fim", "2024-06-17"},
                               {"competencia", "2024-05"}}),
            Json::parse(R"({"ok": true, "ferias_id": 1, "competencia": "2024-05"})"));
  ok("/api/ferias/valores", {{"ferias_id", 1}, {"bruto_cents", 400000}, {"desc_cents", 50000}});
  EXPECT_EQ(ok("/api/desligamentos", {{"employee_id", DAVI}, {"tipo", "sem_justa_causa"}, {"data", "20/05/2024"}}),
            Json::parse(R"({"ok": true, "competencia_rescisao": "2024-05"})"));
  ok("/api/rescisoes", {{"month", "2024-05"}, {"employee_id", DAVI}, {"verbas_cents", 350000}, {"fgts_cents", 80000}});

  // May by hand:
  //   Ana   salary 3000.00 + passage 200.00 + vacation 4000.00 - its deductions 500.00 = 6700.00
  //         (the vacation is in June: May's passage is whole)
  //   Bruno salary 2500.00 - purchases 4000.00 - first installment 200.00 = -1700.00
  //   Carla 3 days at 150.00 = 450.00
  //   Davi  salary 1800.00 + termination amounts 3500.00 = 5300.00 (the FGTS is not paid out)
  const std::map<std::string, std::int64_t> may = {
      {"1:salary", 300000}, {"1:passage", 20000},   {"1:ferias", 400000}, {"1:ferias_desc", 50000},
      {"2:salary", 250000}, {"2:comp_merc", 400000}, {"2:vale", 20000},    {"3:freelance", 45000},
      {"4:salary", 180000}, {"4:rescisao", 350000},
  };
  const std::map<std::int64_t, std::int64_t> may_nets = {
      {ANA, 670000}, {BRUNO, -170000}, {CARLA, 45000}, {DAVI, 530000}};
  Json open_may = state("2024-05");
  EXPECT_EQ(totals(open_may), may);
  EXPECT_EQ(nets(open_may), may_nets);
  EXPECT_EQ(open_may["settings"]["company"], "Padaria Kavu");

  // Closing: Bruno's negative balance goes to June; a second close changes nothing.
  EXPECT_EQ(ok("/api/month/close", {{"month", "2024-05"}}), Json::parse(R"({"ok": true})"));
  EXPECT_EQ(ok("/api/month/close", {{"month", "2024-05"}}), Json::parse(R"({"ok": true, "already_closed": true})"));
  Json closed_may = state("2024-05");
  EXPECT_EQ(closed_may["closed"], true);
  EXPECT_EQ(totals(closed_may), may);
  EXPECT_EQ(closed_may["saldos_transportados"],
            Json::parse(R"([{"employee_id": 2, "cents": 170000, "destino": "2024-06"}])"));
  HttpReply frozen = post("/api/entries/bulk", {{"month", "2024-05"}, {"rubric", "salary"},
                                                {"items", {{{"employee_id", ANA}, {"cents", 1}}}}});
  EXPECT_EQ(frozen.status, 409);
  EXPECT_EQ(frozen.error(), "Competência fechada. Reabra a folha antes de alterar valores.");

  // June by hand, once chosen (which schedules Ana's passage):
  //   Ana   passage 200.00, cut to 15 of 30 days by the vacation of 3 to 17 June = 100.00
  //   Bruno second installment 200.00 + May's balance 1700.00 = -1900.00
  ok("/api/month", {{"month", "2024-06"}});
  Json june = state("2024-06");
  EXPECT_EQ(totals(june), (std::map<std::string, std::int64_t>{
                              {"1:passage", 10000}, {"2:vale", 20000}, {"2:saldo_neg", 170000}}));
  EXPECT_EQ(nets(june), (std::map<std::int64_t, std::int64_t>{{ANA, 10000}, {BRUNO, -190000}}));

  // Reopening May takes the carried balance back out of June.
  EXPECT_EQ(ok("/api/month/reopen", {{"month", "2024-05"}}), Json::parse(R"({"ok": true})"));
  Json reopened = state("2024-05");
  EXPECT_EQ(reopened["closed"], false);
  EXPECT_EQ(totals(reopened), may);
  EXPECT_EQ(totals(state("2024-06")),
            (std::map<std::string, std::int64_t>{{"1:passage", 10000}, {"2:vale", 20000}}));
  EXPECT_EQ(*connect().text_value("SELECT value FROM settings WHERE key='current_month'"), "2024-06");
}

TEST_F(MonthRun, AReleaseOnLeaveCountsEveryInstallmentOfTheMonth) {
  ok("/api/employees", {{"reg", "1"}, {"full_name", "Ana A"}, {"short_name", "Ana"}});
  ok("/api/absences", {{"employee_id", 1}, {"kind", "inss"}, {"start_date", "2024-05-01"}, {"end_date", "2024-05-31"}});
  ok("/api/plans", {{"employee_id", 1}, {"rubric", "vale"}, {"kind", "installment"}, {"start_month", "2024-05"},
                    {"amount_cents", 300}, {"count", 3}});
  // Installment 2 is brought into May, where installment 1 is held by the leave.
  ok("/api/vales/operacao", {{"plan_id", 1}, {"month", "2024-05"}, {"tipo", "antecipar"}});
  ok("/api/plans/release", {{"plan_id", 1}, {"month", "2024-05"}});

  // Reading the month prepares it again: neither installment may fall back to held.
  EXPECT_EQ(totals(state("2024-05"))["1:vale"], 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM scheduled_items WHERE plan_id=1 AND competence='2024-05' AND "
                  "state='released' AND reason='Liberado manualmente'"),
            2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audits WHERE action='Lançamento retido liberado'"), 1);
}

// The page's undo of a release: the month's items go back to what the preparation gives them,
// held while the person is still away; nothing released is refused, as is a closed month.
TEST_F(MonthRun, AReleaseUndoneIsHeldAgainWhileThePersonIsAway) {
  ok("/api/employees", {{"reg", "1"}, {"full_name", "Ana A"}, {"short_name", "Ana"}});
  ok("/api/absences", {{"employee_id", 1}, {"kind", "inss"}, {"start_date", "2024-05-01"}, {"end_date", "2024-05-31"}});
  ok("/api/plans", {{"employee_id", 1}, {"rubric", "vale"}, {"kind", "installment"}, {"start_month", "2024-05"},
                    {"amount_cents", 300}, {"count", 3}});
  const Json undo = {{"plan_id", 1}, {"month", "2024-05"}};
  HttpReply nothing = post("/api/plans/release/undo", undo);
  EXPECT_EQ(nothing.status, 400);
  EXPECT_EQ(nothing.error(), "Não há item liberado para desfazer.");

  ok("/api/plans/release", undo);
  EXPECT_EQ(ok("/api/plans/release/undo", undo), Json::parse(R"({"ok": true})"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM scheduled_items WHERE plan_id=1 AND competence='2024-05' AND state='held' "
                  "AND reason='Afastado INSS'"),
            1);
  EXPECT_EQ(totals(state("2024-05")).count("1:vale"), 0u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audits WHERE action='Liberação desfeita'"), 1);

  ok("/api/plans/release", undo);
  ok("/api/month/close", {{"month", "2024-05"}});
  HttpReply closed = post("/api/plans/release/undo", undo);
  EXPECT_EQ(closed.status, 409);
  EXPECT_EQ(count("SELECT COUNT(*) FROM scheduled_items WHERE plan_id=1 AND competence='2024-05' AND state='released'"), 1);
}

}  // namespace
