// The month payroll reads what the freelancer-day, termination and vacation operations write:
// each record shows in the month state and preparation as soon as it is written, and goes with
// its cancellation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json_text.h"
#include "payroll/payroll.h"
#include "support/month_records.h"

namespace {

using Strings = std::vector<std::string>;

class LeaveInMonthState : public testsupport::MonthTest {
 protected:
  std::int64_t ana = insert_employee("1", "Ana");

  Json state(const std::string& m) { return book().get_state(m); }
  // One employee's records of a list of the month state, as JSON text lines.
  Strings of(const Json& doc, const std::string& list, std::int64_t id) {
    Strings out;
    for (const Json& r : doc[list])
      if (r["employee_id"] == id) out.push_back(json_text::dumps(r));
    return out;
  }
  // The components of one type as "rubric cents label" lines.
  static Strings components(const Json& doc, const std::string& type) {
    Strings out;
    for (const Json& c : doc["components"])
      if (c["type"] == type)
        out.push_back(c["rubric"].get<std::string>() + " " + std::to_string(c["cents"].get<std::int64_t>()) + " " +
                      c["label"].get<std::string>());
    return out;
  }
  static std::string status(const Json& doc, std::int64_t id) {
    for (const Json& e : doc["employees"])
      if (e["id"] == id) return e["status"];
    return "missing";
  }
};

TEST_F(LeaveInMonthState, SavedDaysAreTheFreelanceCredit) {
  std::int64_t eva = insert_employee("2", "Eva", "FREELANCER", 15000);
  book().save_days({{"month", "2024-05"}, {"employee_id", eva}, {"days", {"2024-05-02", "2024-05-03"}}});
  EXPECT_EQ(of(state("2024-05"), "entries", eva),
            (Strings{R"({"employee_id": 2, "rubric": "freelance", "cents": 30000, "source": "calendar"})"}));
  EXPECT_EQ(components(state("2024-05"), "freelance"), (Strings{"freelance 30000 Diárias (2 dias)"}));

  book().save_days({{"month", "2024-05"}, {"employee_id", eva}, {"days", Json::array()}});
  EXPECT_EQ(of(state("2024-05"), "entries", eva), Strings{});
}

TEST_F(LeaveInMonthState, ATerminationGivesTheNoticeTheCreditAndTheHolds) {
  std::int64_t grat = plan(ana, "grat", "recurring", "2024-01", "", 30000);
  book().desligar({{"employee_id", ana}, {"tipo", "aviso_trabalhado"}, {"aviso_inicio", "2024-05-10"},
                   {"aviso_fim", "2024-06-08"}, {"motivo", "a pedido"}});

  // In notice during May: listed, and the preparation still posts the month's items.
  Json may = state("2024-05");
  EXPECT_EQ(status(may, ana), "notice");
  EXPECT_EQ(json_text::dumps(may["em_aviso"]),
            R"([{"employee_id": 1, "aviso_inicio": "2024-05-10", "aviso_fim": "2024-06-08"}])");
  book().prepare("2024-05");
  EXPECT_EQ(count("SELECT COUNT(*) FROM scheduled_items WHERE competence='2024-05' AND state='posted'"), 1);

  // Terminated in June: the termination is listed as pending and June's item is held.
  Json june = state("2024-06");
  EXPECT_EQ(status(june, ana), "dismissed");
  EXPECT_EQ(june["em_aviso"], Json::array());
  ASSERT_EQ(june["rescisoes"].size(), 1u);
  EXPECT_EQ(june["rescisoes"][0]["pendente"], true);
  EXPECT_EQ(june["employees"][0]["deslig_motivo"], "a pedido");
  book().prepare("2024-06");
  EXPECT_EQ(connect().text_value("SELECT state||'|'||reason FROM scheduled_items WHERE plan_id=? AND competence=?",
                                 {grat, "2024-06"}),
            "held|Demitido");

  // The amounts: verbas paid as a credit, FGTS shown only.
  book().salvar_rescisao({{"month", "2024-06"}, {"employee_id", ana}, {"verbas_cents", 200000}, {"fgts_cents", 30000},
                          {"nota", "acerto"}});
  june = state("2024-06");
  EXPECT_EQ(of(june, "entries", ana),
            (Strings{R"({"employee_id": 1, "rubric": "rescisao", "cents": 200000, "source": "rescisao"})"}));
  EXPECT_EQ(json_text::dumps(june["rescisoes"]),
            R"([{"employee_id": 1, "tipo": "aviso_trabalhado", "tipo_label": "Aviso prévio trabalhado", )"
            R"("aviso_inicio": "2024-05-10", "aviso_fim": "2024-06-08", "data": "2024-06-08", "verbas_cents": 200000, )"
            R"("fgts_cents": 30000, "nota": "acerto", "pendente": false}])");

  // Cancelled: no notice, no termination, no credit, and the held item counts again.
  book().cancelar_desligamento({{"employee_id", ana}});
  may = state("2024-05");
  june = state("2024-06");
  EXPECT_EQ(status(may, ana), "active");
  EXPECT_EQ(may["em_aviso"], Json::array());
  EXPECT_EQ(june["rescisoes"], Json::array());
  EXPECT_EQ(of(june, "entries", ana),
            (Strings{R"({"employee_id": 1, "rubric": "grat", "cents": 30000, "source": "scheduled"})"}));
  EXPECT_TRUE(june["employees"][0]["deslig_tipo"].is_null());
}

TEST_F(LeaveInMonthState, VacationAdjustmentsComeWithTheRecordAndGoWithItsCancellation) {
  plan(ana, "grat", "recurring", "2025-01", "", 30000);
  plan(ana, "aluguel", "recurring", "2025-01", "", 50000);
  const Strings months = {"2025-06", "2025-07", "2025-08"};
  std::vector<Json> before;
  for (const std::string& m : months) before.push_back(state(m));

  Json made = book().registrar_ferias(
      {{"employee_id", ana}, {"inicio", "10/07/2025"}, {"fim", "08/08/2025"}, {"competencia", "2025-06"}});
  Json june = state("2025-06");
  EXPECT_EQ(components(june, "ferias_ajuste"), (Strings{"aluguel 50000 Aluguel de 07/2025 (antecipado nas férias)",
                                                        "aluguel 50000 Aluguel de 08/2025 (antecipado nas férias)"}));
  EXPECT_EQ(components(june, "ferias"), Strings{});  // amounts still pending
  ASSERT_EQ(june["ferias"].size(), 1u);
  EXPECT_EQ(june["ferias"][0]["pendente"], true);
  EXPECT_EQ(components(state("2025-07"), "ferias_ajuste"),
            (Strings{"grat -21000 Gratificação: proporcional 9/30 (férias)",
                     "aluguel -50000 Aluguel: já descontado nas férias (06/2025)"}));
  EXPECT_EQ(components(state("2025-08"), "ferias_ajuste"),
            (Strings{"grat -8000 Gratificação: proporcional 22/30 (férias)",
                     "aluguel -50000 Aluguel: já descontado nas férias (06/2025)"}));

  book().salvar_ferias({{"ferias_id", made["ferias_id"]}, {"bruto_cents", 400000}, {"desc_cents", 50000}});
  EXPECT_EQ(components(state("2025-06"), "ferias"),
            (Strings{"ferias 400000 Férias 10/07 a 08/08", "ferias_desc 50000 Descontos das férias"}));

  // Cancelled: every month reads exactly as before the record.
  book().cancelar_ferias({{"ferias_id", made["ferias_id"]}});
  for (std::size_t i = 0; i < months.size(); ++i)
    EXPECT_EQ(json_text::dumps(state(months[i])), json_text::dumps(before[i])) << months[i];
}

}  // namespace
