// The month state's shape, against what the month state writes: a closed month of every kind of
// record passes it whole, and each way a hand could change the stored snapshot is named.
#include <gtest/gtest.h>

#include <set>

#include "payroll/month_state_shape.h"
#include "payroll/open_month.h"
#include "support/month_records.h"

namespace {

constexpr std::int64_t TOP = (std::int64_t{1} << 53) - 1;

class MonthStateShape : public testsupport::MonthTest {
 protected:
  // A month with a record of every kind the document holds: vacation calculations with
  // adjustments, early debits and prorated credits, a termination with its amounts, a notice,
  // freelancer days, balances carried in and out, an absence, an import.
  MonthStateShape() {
    ana = insert_employee("1", "Ana Souza");
    bruno = insert_employee("2", "Bruno Lima");
    carla = insert_employee("3", "Carla Dias");
    davi = insert_employee("4", "Davi Rocha", "FREELANCER", 15000);
    entry(ana, "2024-05", "salary", 300000);
    entry(bruno, "2024-05", "salary", 100000, "pdf");
    entry(carla, "2024-05", "other1", 1000);  // a negative net, carried
    const std::int64_t passage = plan(ana, "passage", "recurring", "2024-04", "", 10000);
    item(passage, "2024-05", 10000);
    item(passage, "2024-06", 10000);
    installments(ana, "vale", "2024-05", 3, 5000);
    vacation(ana, "2024-05-20", "2024-06-08", "2024-05", 200000, 20000);
    termination(bruno, "sem_justa_causa", "2024-05-20");
    rescisao(bruno, "2024-05", 500000, 40000, "acerto");
    termination(carla, "aviso_trabalhado", "2024-06-20", "2024-05-21", "2024-06-20");
    free_day(davi, "2024-05-02", 15000);
    free_day(davi, "2024-05-03", 15000);
    carried(bruno, "2024-04", "2024-05", 2500);
    absence(carla, "inss", "2024-01-10", "2024-01-20");
    import_row("2024-05", "folha.pdf");
    book().close("2024-05");
    stored = connect().text_value("SELECT snapshot FROM month_closures WHERE competence='2024-05'").value();
  }

  Json snapshot() const { return payroll::closed_state("2024-05", stored, "2024-05-31T14:02:03-03:00"); }

  std::optional<std::string> misfit(const Json& state) const {
    return payroll::state_misfit(state, "2024-05", [&](std::int64_t id) { return id >= ana && id <= davi; });
  }

  std::int64_t ana = 0, bruno = 0, carla = 0, davi = 0;
  std::string stored;
};

TEST_F(MonthStateShape, WhatTheMonthStateWritesPassesWhole) {
  const Json state = snapshot();
  // Every kind of record is there to be judged.
  std::set<std::string> types;
  for (const Json& c : state["components"]) types.insert(c["type"].get<std::string>());
  EXPECT_EQ(types, (std::set<std::string>{"manual", "recurring", "installment", "freelance", "rescisao", "saldo_neg",
                                          "ferias_ajuste", "ferias"}));
  const Json& vacation = state["ferias"].at(0);
  EXPECT_FALSE(vacation["ajustes"].empty());
  EXPECT_FALSE(vacation["debitos"].empty());
  EXPECT_FALSE(vacation["creditos_proporcionais"].empty());
  EXPECT_FALSE(state["rescisoes"].empty());
  EXPECT_FALSE(state["em_aviso"].empty());
  EXPECT_FALSE(state["imports"].empty());
  EXPECT_FALSE(state["absences"].empty());
  EXPECT_FALSE(state["saldos_transportados"].empty());

  EXPECT_EQ(misfit(state), std::nullopt);
  // A snapshot kept before the closing appended its carried balances, and members of its own.
  Json older = state;
  older.erase("saldos_transportados");
  older["employees"][0]["apelido"] = "Aninha";
  older["nota"] = "à mão";
  EXPECT_EQ(misfit(older), std::nullopt);
}

TEST_F(MonthStateShape, NamesWhereAStoredSnapshotIsNotWhatTheMonthStateWrites) {
  struct Case {
    std::string what;
    std::function<void(Json&)> change;
    std::string misfit;
  };
  const std::vector<Case> cases = {
      {"an empty object", [](Json& s) { s = Json::object(); }, "employees está faltando"},
      {"a list", [](Json& s) { s = Json::array(); }, "o documento não é um objeto"},
      {"another month", [](Json& s) { s["month"] = "2024-04"; }, "month não é 2024-05"},
      {"a key of the state missing", [](Json& s) { s.erase("rubrics"); }, "rubrics está faltando"},
      {"a list that is an object", [](Json& s) { s["components"] = Json::object(); },
       "components não é uma lista de objetos"},
      // The page adds these up as texts, the reports count them as nothing.
      {"amounts as texts",
       [](Json& s) {
         for (Json& c : s["components"]) c["cents"] = std::to_string(c["cents"].get<std::int64_t>());
       },
       "components[0].cents não é um valor de um mês"},
      {"a total as a text", [](Json& s) { s["entries"][0]["cents"] = "300000"; },
       "entries[0].cents não é um número inteiro que a página guarde exatamente"},
      {"a stored amount beyond the limit", [](Json& s) { s["manual_entries"][0]["cents"] = 100000000000; },
       "manual_entries[0].cents não é um valor de 0 a 99999999999"},
      {"a fraction", [](Json& s) { s["scheduled_items"][0]["cents"] = 100.5; },
       "scheduled_items[0].cents não é um valor de 1 a 99999999999"},
      {"an id that is a script", [](Json& s) { s["employees"][0]["id"] = "javascript:alert(98)"; },
       "employees[0].id não é um id"},
      {"a reference that is a text", [](Json& s) { s["components"][0]["employee_id"] = "1"; },
       "components[0].employee_id não é um id"},
      {"a name that is an object", [](Json& s) { s["employees"][1]["full_name"] = Json::object(); },
       "employees[1].full_name não é um texto"},
      {"an id beyond the page's numbers", [](Json& s) { s["absences"][0]["id"] = TOP + 1; },
       "absences[0].id não é um id"},
      {"an employee listed twice", [](Json& s) { s["employees"][1]["id"] = s["employees"][0]["id"]; },
       "employees[1].id aparece duas vezes"},
      {"an employee the database lacks", [](Json& s) { s["employees"][0]["id"] = 99; },
       "employees[0].id não é um funcionário do banco"},
      {"a reference to nobody listed", [](Json& s) { s["entries"][0]["employee_id"] = 99; },
       "entries[0].employee_id não é um dos funcionários listados"},
      {"a deep record", [](Json& s) { s["ferias"][0]["debitos"][0]["antecipado"] = 1; },
       "ferias[0].debitos[0].antecipado não é true nem false"},
      {"a setting that não é um texto", [](Json& s) { s["settings"]["company"] = 5; },
       "settings não é um objeto de textos"},
      // Three totals for one month: the page's, the reports' and the backup's.
      {"a total that is not its components' sum", [](Json& s) { s["entries"][0]["cents"] = 1; },
       "entries[0] não é a soma dos seus componentes"},
      {"a total missing", [](Json& s) { s["entries"].erase(0); }, "falta em entries o total de componentes"},
  };
  for (const Case& c : cases) {
    Json state = snapshot();
    c.change(state);
    EXPECT_EQ(misfit(state), c.misfit) << c.what;
  }
}

}  // namespace
