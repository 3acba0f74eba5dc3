#include <gtest/gtest.h>

#include "gestao/gestao.h"
#include "gestao/records.h"
#include "support/month_records.h"
#include "support/refusal.h"

namespace {

using gestao_test::lines;
using gestao_test::Strings;
using gestao_test::total;

class GestaoEvolution : public testsupport::MonthTest {
 protected:
  Json series(const std::string& m, std::int64_t n) { return gestao::evolucao(book(), m, n); }

  Strings months(const std::string& m, std::int64_t n) {
    Strings out;
    const Json doc = series(m, n);
    for (const Json& x : doc["meses"]) out.push_back(x["month"]);
    return out;
  }

  std::int64_t employee_in(const std::string& reg, const std::string& name, const std::string& sector) {
    std::int64_t id = insert_employee(reg, name);
    set_employee(id, "sector", sector);
    return id;
  }
};

TEST_F(GestaoEvolution, EmptyOpenMonthsClosedMonthsAndSectorsInFirstAppearanceOrder) {
  std::int64_t ana = employee_in("1", "Ana", "Cozinha");
  std::int64_t bia = employee_in("2", "Bia", "Cozinha");
  std::int64_t caio = employee_in("3", "Caio", "");
  // January: only a value set to 0, which gives no total, so the open month is empty.
  entry(ana, "2024-01", "salary", 0);
  // February: closed without any total; closing freezes it, so it is never empty.
  close_with("2024-02", Json{{"month", "2024-02"}, {"employees", Json::array()}, {"entries", Json::array()}},
             "2024-03-01T10:00:00-03:00");
  // March: the person without a sector comes first among the totals, and so does the sector.
  entry(caio, "2024-03", "salary", 50000);
  entry(ana, "2024-03", "salary", 150000);
  entry(bia, "2024-03", "salary", 10000);
  entry(bia, "2024-03", "vale", 30000);

  const Json doc = series("2024-03", 3);
  EXPECT_EQ(testsupport::keys_of(doc), Strings{"meses"});
  EXPECT_EQ(lines(doc["meses"]),
            (Strings{
                R"j({"month": "2024-01", "vazio": true})j",
                R"j({"month": "2024-02", "vazio": false, "fechada": true, "credits": 0, "debits": 0, "net": 0, "efetivo": 0, "pessoas": 0, "setores": {}})j",
                R"j({"month": "2024-03", "vazio": false, "fechada": false, "credits": 210000, "debits": 30000, "net": 180000, "efetivo": 200000, "pessoas": 3, "setores": {"Não informado": 50000, "Cozinha": 130000}})j",
            }));
}

TEST_F(GestaoEvolution, AClosedMonthIsReadFromItsSnapshotWithTheCurrentKinds) {
  std::int64_t ana = employee_in("1", "Ana", "Cozinha");
  entry(ana, "2024-02", "salary", 999999);  // recorded after closing: the snapshot does not hold it
  // The snapshot kept Ana's sector of that time; person 77 was not listed in it.
  close_with("2024-02",
             Json{{"month", "2024-02"},
                  {"employees", {{{"id", ana}, {"short_name", "Ana"}, {"sector", "Bar"}}}},
                  {"entries", {total(ana, "salary", 80000), total(ana, "vale", 1000), total(77, "grat", 5000)}}},
             "2024-03-01T10:00:00-03:00");
  EXPECT_EQ(lines(series("2024-02", 1)["meses"]),
            Strings{R"j({"month": "2024-02", "vazio": false, "fechada": true, "credits": 85000, "debits": 1000, "net": 84000, "efetivo": 84000, "pessoas": 2, "setores": {"Bar": 79000, "Não informado": 5000}})j"});
}

TEST_F(GestaoEvolution, TheSeriesHoldsNMonthsEndingAtM) {
  struct Case {
    std::string m;
    std::int64_t n;
    Strings expected;
  } cases[] = {
      {"2024-03", 3, {"2024-01", "2024-02", "2024-03"}},
      {"2024-02", 12, {"2023-03", "2023-04", "2023-05", "2023-06", "2023-07", "2023-08", "2023-09", "2023-10",
                       "2023-11", "2023-12", "2024-01", "2024-02"}},
      {"2024-02", 1, {"2024-02"}},
      {"2024-02", 0, {}},
      {"2024-02", -4, {}},
      // The last month the calendar allows: no month after it is ever computed.
      {"2199-12", 12, {"2199-01", "2199-02", "2199-03", "2199-04", "2199-05", "2199-06", "2199-07", "2199-08",
                       "2199-09", "2199-10", "2199-11", "2199-12"}},
      {"1900-06", 6, {"1900-01", "1900-02", "1900-03", "1900-04", "1900-05", "1900-06"}},
  };
  for (const Case& c : cases) EXPECT_EQ(months(c.m, c.n), c.expected) << c.m << " " << c.n;
}

TEST_F(GestaoEvolution, ASeriesBeginningBefore1900IsRefusedWhole) {
  EXPECT_EQ(testsupport::message_of([&] { series("1900-06", 12); }),
            "Competência inválida. Use MM/AAAA, entre 1900 e 2199.");
}

}  // namespace
