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
      {"an empty object", [](Json& s) { s = Json::object(); }, "employees is missing"},
      {"a list", [](Json& s) { s = Json::array(); }, "the document is not an object"},
      {"another month", [](Json& s) { s["month"] = "2024-04"; }, "month is not 2024-05"},
      {"a key of the state missing", [](Json& s) { s.erase("rubrics"); }, "rubrics is missing"},
      {"a list that is an object", [](Json& s) { s["components"] = Json::object(); },
       "components is not a list of objects"},
      // The page adds these up as texts, the reports count them as nothing.
      {"amounts as texts",
       [](Json& s) {
         for (Json& c : s["components"]) c["cents"] = std::to_string(c["cents"].get<std::int64_t>());
       },
       "components[0].cents is not an amount of one month"},
      {"a total as a text", [](Json& s) { s["entries"][0]["cents"] = "300000"; },
       "entries[0].cents is not an integer the page holds exactly"},
      {"a stored amount beyond the limit", [](Json& s) { s["manual_entries"][0]["cents"] = 100000000000; },
       "manual_entries[0].cents is not an amount of 0 to LIMIT"},
      {"a fraction", [](Json& s) { s["scheduled_items"][0]["cents"] = 100.5; },
       "scheduled_items[0].cents is not an amount of 1 to LIMIT"},
      {"an id that is a script", [](Json& s) { s["employees"][0]["id"] = "javascript:alert(98)"; },
       "employees[0].id is not an id"},
      {"a reference that is a text", [](Json& s) { s["components"][0]["employee_id"] = "1"; },
       "components[0].employee_id is not an id"},
      {"a name that is an object", [](Json& s) { s["employees"][1]["full_name"] = Json::object(); },
       "employees[1].full_name is not a text"},
      {"an id beyond the page's numbers", [](Json& s) { s["absences"][0]["id"] = TOP + 1; },
       "absences[0].id is not an id"},
      {"an employee listed twice", [](Json& s) { s["employees"][1]["id"] = s["employees"][0]["id"]; },
       "employees[1].id is listed twice"},
      {"an employee the database lacks", [](Json& s) { s["employees"][0]["id"] = 99; },
       "employees[0].id is not an employee of the database"},
      {"a reference to nobody listed", [](Json& s) { s["entries"][0]["employee_id"] = 99; },
       "entries[0].employee_id is not one of the employees listed"},
      {"a deep record", [](Json& s) { s["ferias"][0]["debitos"][0]["antecipado"] = 1; },
       "ferias[0].debitos[0].antecipado is not true or false"},
      {"a setting that is not a text", [](Json& s) { s["settings"]["company"] = 5; },
       "settings is not an object of texts"},
      // Three totals for one month: the page's, the reports' and the backup's.
      {"a total that is not its components' sum", [](Json& s) { s["entries"][0]["cents"] = 1; },
       "entries[0] is not the sum of its components"},
      {"a total missing", [](Json& s) { s["entries"].erase(0); }, "entries lack a total of the components"},
  };
  for (const Case& c : cases) {
    Json state = snapshot();
    c.change(state);
    EXPECT_EQ(misfit(state), c.misfit) << c.what;
  }
}

}  // namespace
