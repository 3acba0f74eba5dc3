/*
 * Checks how the book turns a month's records into a report: one general block, one block per
 * sector, and the lists and counters beside them. The tests enter small amounts whose sums can be
 * done by hand, ask for the report and compare its blocks through two helpers that flatten a block
 * to text. Since key order is part of what is compared, adding or moving a key or a rubric breaks
 * expectations here. A closed month is reported from its stored snapshot, not from the current
 * records.
 */
#include <gtest/gtest.h>

#include <map>

#include "common/json_text.h"
#include "payroll/payroll.h"
#include "support/month_records.h"
#include "support/refusal.h"

namespace {

using testsupport::keys_of;
using testsupport::MonthTest;

using Strings = std::vector<std::string>;

// The rubric columns of a block that are not 0, as "id=cents".
Strings columns(const Json& block) {
  // The columns keep the block's own key order, so the expected lists pin the order of the rubrics
  // as well as their amounts.
  Strings out;
  for (auto it = block["rubrics"].begin(); it != block["rubrics"].end(); ++it)
    if (it.value() != 0) out.push_back(it.key() + "=" + std::to_string(it.value().get<std::int64_t>()));
  return out;
}

// The block's figures before its rubric columns, as text.
std::string figures(const Json& block) {
  // Joining the figures in one string makes a failure print the whole block instead of a single
  // number.
  return fmt::format("{} credits={} debits={} net={} clt={} freelancer={} people={} days={}",
                     block["label"].get<std::string>(), block["credits"].get<std::int64_t>(),
                     block["debits"].get<std::int64_t>(), block["net"].get<std::int64_t>(),
                     block["clt"].get<std::int64_t>(), block["freelancer"].get<std::int64_t>(),
                     block["people"].get<std::int64_t>(), block["days"].get<std::int64_t>());
}

class MonthReport : public MonthTest {
 protected:
  Json report(const std::string& m = "2024-05") { return book().report(m); }
  std::int64_t employee_in(const std::string& reg, const std::string& name, const std::string& sector,
                           const std::string& contract = "CLT") {
    std::int64_t id = insert_employee(reg, name, contract);
    // The sector is set in a second step, since the insert helper is given reg, name and contract.
    set_employee(id, "sector", sector);
    return id;
  }
};

TEST_F(MonthReport, AnEmptyMonthHasEveryCounterAtZero) {
  std::int64_t ana = employee_in("1", "Ana", "Cozinha");
  absence(ana, "inss", "2024-05-01");
  // The item is stored as posted, but the report goes by the leave: it adds to held_count and
  // leaves the money, the people and the sector list empty.
  item(plan(ana, "aluguel", "recurring", "2024-01", "", 100), "2024-05", 100);  // shown held, no total
  Json r = report();
  EXPECT_EQ(keys_of(r), (Strings{"month", "ferias", "ferias_pendentes", "rescisoes", "rescisoes_pendentes", "general",
                                 "sectors", "rubrics", "settings", "closed", "closed_at", "unassigned",
                                 "negative_count", "negativos", "held_count"}));
  // A block carries a column for each rubric of the book, in the book's order, even when the
  // amount is 0.
  Strings zeros;
  for (const Json& rubric : book().rubrics) zeros.push_back(rubric["id"]);
  EXPECT_EQ(keys_of(r["general"]["rubrics"]), zeros);
  EXPECT_EQ(columns(r["general"]), Strings{});
  // The columns were checked above; without them the rest of the block can be compared as one
  // text.
  Json general = r["general"];
  general.erase("rubrics");
  EXPECT_EQ(json_text::dumps(general),
            R"j({"label": "Consolidado geral", "credits": 0, "debits": 0, "net": 0, "clt": 0, "freelancer": 0, "people": 0, "days": 0, "saldo_negativo": 0, "efetivo": 0, "ferias": 0, "ferias_bruto": 0, "ferias_desc": 0, "fgts": 0, "rescisoes": 0, "verbas": 0})j");
  for (const char* list : {"ferias", "rescisoes", "sectors", "negativos"}) EXPECT_EQ(r[list], Json::array()) << list;
  for (const char* count : {"ferias_pendentes", "rescisoes_pendentes", "unassigned", "negative_count"})
    EXPECT_EQ(r[count], 0) << count;
  EXPECT_EQ(r["held_count"], 1);
  EXPECT_EQ(r["month"], "2024-05");
  EXPECT_EQ(r["closed"], false);
  EXPECT_TRUE(r["closed_at"].is_null());
  EXPECT_EQ(r["rubrics"], Json(book().rubrics));
}

// Ana ends at 800 - 300 = 500, Bia at -500 and Caio at 0, so the general net is 0 while one
// balance is negative.
TEST_F(MonthReport, SumsCreditsDebitsAndBalancesPerBlock) {
  std::int64_t ana = employee_in("1", "Ana", "Salão");
  entry(ana, "2024-05", "salary", 800);
  entry(ana, "2024-05", "vale", 300);
  std::int64_t bia = employee_in("2", "Bia", "Salão");  // only debits: 500 below zero
  entry(bia, "2024-05", "aluguel", 500);
  std::int64_t caio = employee_in("3", "Caio", "Bar");  // a balance of exactly 0 is not negative
  entry(caio, "2024-05", "grat", 200);
  entry(caio, "2024-05", "comp_mes", 200);
  Json r = report();

  // clt counts the credits of CLT employees, 800 + 200, and not their net.
  EXPECT_EQ(figures(r["general"]), "Consolidado geral credits=1000 debits=1000 net=0 clt=1000 freelancer=0 people=3 days=0");
  EXPECT_EQ(columns(r["general"]), (Strings{"salary=800", "grat=200", "comp_mes=200", "vale=300", "aluguel=500"}));
  EXPECT_EQ(r["general"]["saldo_negativo"], 500);
  // The net plus the negative balances, 0 + 500, which is also the sum of the balances above zero.
  EXPECT_EQ(r["general"]["efetivo"], 500);
  ASSERT_EQ(r["sectors"].size(), 2u);
  EXPECT_EQ(figures(r["sectors"][0]), "Bar credits=200 debits=200 net=0 clt=200 freelancer=0 people=1 days=0");
  EXPECT_EQ(figures(r["sectors"][1]), "Salão credits=800 debits=800 net=0 clt=800 freelancer=0 people=2 days=0");
  EXPECT_EQ(columns(r["sectors"][1]), (Strings{"salary=800", "vale=300", "aluguel=500"}));
  // With no vacation or termination in the month, a sector block stops at these nine keys;
  // saldo_negativo and efetivo belong to the general block.
  EXPECT_EQ(keys_of(r["sectors"][1]),
            (Strings{"label", "credits", "debits", "net", "clt", "freelancer", "people", "days", "rubrics"}));
  // The shortfall is listed as a positive amount: Bia's -500 appears as 500.
  EXPECT_EQ(json_text::dumps(r["negativos"]), fmt::format(R"([{{"employee_id": {}, "cents": 500}}])", bia));
  EXPECT_EQ(r["negative_count"], 1);
}

TEST_F(MonthReport, SplitsFreelancerCreditsAndCountsTheirDays) {
  std::int64_t eva = employee_in("1", "Eva", "Eventos", "FREELANCER");
  // Three days at 12000 give the 36000 that the blocks show as freelancer credits.
  for (const char* day : {"2024-05-03", "2024-05-04", "2024-05-05"}) free_day(eva, day, 12000);
  std::int64_t ana = employee_in("2", "Ana", "Eventos");
  entry(ana, "2024-05", "salary", 100000);
  Json r = report();
  EXPECT_EQ(figures(r["general"]),
            "Consolidado geral credits=136000 debits=0 net=136000 clt=100000 freelancer=36000 people=2 days=3");
  EXPECT_EQ(figures(r["sectors"][0]),
            "Eventos credits=136000 debits=0 net=136000 clt=100000 freelancer=36000 people=2 days=3");
  EXPECT_EQ(columns(r["sectors"][0]), (Strings{"salary=100000", "freelance=36000"}));
}

// A vacation belongs to the month that pays it, not to the months it covers: Caio's June vacation
// counts in May, while the one running until 10 May was paid in April and does not.
TEST_F(MonthReport, ListsTerminationsAndVacationsPaidInTheMonth) {
  std::int64_t ana = employee_in("1", "Ana", "Portaria");  // terminated, amounts not entered, no total
  termination(ana, "sem_justa_causa", "2024-05-20");
  // Severance pay 0 and FGTS 1234. The FGTS amount alone keeps this termination from being counted
  // as pending.
  rescisao(ana, "2024-05", 0, 1234);
  std::int64_t bia = employee_in("2", "Bia", "Salão");
  termination(bia, "pedido", "2024-05-10");
  rescisao(bia, "2024-05", 50000, 4000);
  std::int64_t caio = employee_in("3", "Caio", "Salão");
  vacation(caio, "2024-06-03", "2024-06-22", "2024-05", 0, 0);         // paid here, values pending
  vacation(caio, "2024-04-15", "2024-05-10", "2024-04", 90000, 9000);  // paid in April
  std::int64_t davi = employee_in("4", "Davi", "Salão");
  vacation(davi, "2024-05-13", "2024-05-31", "2024-05", 70000, 7000);
  Json r = report();

  ASSERT_EQ(r["ferias"].size(), 2u);
  EXPECT_EQ(r["ferias_pendentes"], 1);
  EXPECT_EQ(r["rescisoes"].size(), 2u);
  EXPECT_EQ(r["rescisoes_pendentes"], 0);
  const Json& g = r["general"];
  // In order: 2 vacations, 70000 gross and 7000 deducted from Davi's alone, FGTS 1234 + 4000 =
  // 5234, 2 terminations, and 50000 of severance pay from Bia's.
  EXPECT_EQ(fmt::format("{} {} {} {} {} {}", g["ferias"].get<int>(), g["ferias_bruto"].get<int>(),
                        g["ferias_desc"].get<int>(), g["fgts"].get<int>(), g["rescisoes"].get<int>(),
                        g["verbas"].get<int>()),
            "2 70000 7000 5234 2 50000");
  EXPECT_EQ(columns(g), (Strings{"rescisao=50000", "ferias=70000", "ferias_desc=7000"}));

  ASSERT_EQ(r["sectors"].size(), 2u);
  // Ana has no total in the month, yet her termination is enough to bring her sector into the
  // list, with the ordinary figures at 0.
  const Json& portaria = r["sectors"][0];
  EXPECT_EQ(figures(portaria), "Portaria credits=0 debits=0 net=0 clt=0 freelancer=0 people=0 days=0");
  EXPECT_EQ(columns(portaria), Strings{});
  EXPECT_EQ(portaria["fgts"], 1234);
  EXPECT_EQ(portaria["rescisoes"], 1);
  EXPECT_EQ(keys_of(portaria).back(), "rescisoes");
  EXPECT_EQ(r["sectors"][1]["fgts"], 4000);
  // Bia's 50000 shows in the sector's rescisao column; verbas is a key of the general block.
  EXPECT_FALSE(r["sectors"][1].contains("verbas"));
}

// The two spellings of cozinha stay separate blocks next to each other. Ásia comes last because á
// has a higher code point than z; accents are not folded away.
TEST_F(MonthReport, OrdersSectorsByCaseFoldingThenCodePoint) {
  struct Person {
    const char* name;
    const char* sector;
  } people[] = {{"Bruno", "cozinha"}, {"Ana", "Cozinha"}, {"Zé", "Zelador"},
                {"Ísis", "Ásia"},     {"Eva", ""},        {"Fábio", "Não informado"}};
  int reg = 0;
  for (const Person& p : people) {
    ++reg;
    // Credits of 100 to 600, one step per person, so the six add up to 2100.
    entry(employee_in(std::to_string(reg), p.name, p.sector), "2024-05", "salary", 100 * reg);
  }
  std::int64_t lost = employee_in("9", "Gil", "");
  entry(lost, "2024-05", "vale", 50);
  Json r = report();

  Strings labels;
  for (const Json& b : r["sectors"]) labels.push_back(b["label"]);
  EXPECT_EQ(labels, (Strings{"cozinha", "Cozinha", "Não informado", "Zelador", "Ásia"}));
  // Eva and Gil have no sector and share this block with Fábio, whose sector has that very name.
  EXPECT_EQ(r["sectors"][2]["people"], 3);
  EXPECT_EQ(r["unassigned"], 2);  // the literal "Não informado" sector is not unassigned

  // The sector blocks add up to the general block.
  std::map<std::string, std::int64_t> sums, column_sums;
  for (const Json& b : r["sectors"]) {
    // saldo_negativo and efetivo are left out because the sector blocks do not carry them.
    for (const char* key : {"credits", "debits", "net", "clt", "freelancer", "people", "days"})
      sums[key] += b[key].get<std::int64_t>();
    for (auto it = b["rubrics"].begin(); it != b["rubrics"].end(); ++it)
      column_sums[it.key()] += it.value().get<std::int64_t>();
  }
  for (const auto& [key, sum] : sums) EXPECT_EQ(r["general"][key].get<std::int64_t>(), sum) << key;
  for (const auto& [key, sum] : column_sums) EXPECT_EQ(r["general"]["rubrics"][key].get<std::int64_t>(), sum) << key;
  // The six credits less Gil's single debit of 50.
  EXPECT_EQ(r["general"]["net"], 2100 - 50);
}

TEST_F(MonthReport, CountsARubricTheBookLacksAsADebit) {
  std::int64_t ana = employee_in("1", "Ana", "Bar");
  entry(ana, "2024-05", "salary", 1000);
  entry(ana, "2024-05", "antiga", 1500);
  Json r = report();
  // A rubric unknown to the book gets its own column after the known ones, so its amount is not
  // lost from the block.
  EXPECT_EQ(keys_of(r["general"]["rubrics"]).back(), "antiga");
  EXPECT_EQ(columns(r["sectors"][0]), (Strings{"salary=1000", "antiga=1500"}));
  EXPECT_EQ(r["general"]["debits"], 1500);
  // Treated as a debit, the 1500 takes Ana to 1000 - 1500 = -500.
  EXPECT_EQ(json_text::dumps(r["negativos"]), fmt::format(R"([{{"employee_id": {}, "cents": 500}}])", ana));
}

TEST_F(MonthReport, ReportsAClosedMonthFromItsSnapshotWithTodaysRubrics) {
  std::int64_t ana = employee_in("1", "Ana", "Bar");
  entry(ana, "2024-05", "salary", 1000);
  // Taken while the month is open, so it holds the salary and neither the later entry nor the
  // later rubric.
  Json snapshot = book().get_state("2024-05");
  snapshot["saldos_transportados"] = Json::array();
  close_with("2024-05", snapshot, "2024-05-31T14:02:03-03:00");
  entry(ana, "2024-05", "grat", 999);  // after the closing: not in the report
  setting("rubricas_extra", R"j([{"id": "nova", "label": "Nova", "kind": "credit", "hint": ""}])j");

  Json r = report();
  EXPECT_EQ(r["closed"], true);
  EXPECT_EQ(r["closed_at"], "2024-05-31T14:02:03-03:00");
  EXPECT_EQ(r["general"]["credits"], 1000);
  // The columns follow today's rubrics, so nova appears with 0 although the snapshot has never
  // heard of it.
  EXPECT_EQ(r["general"]["rubrics"]["nova"], 0);
  EXPECT_EQ(r["rubrics"], snapshot["rubrics"]);  // the snapshot's list, as the month state serves it
}

TEST_F(MonthReport, RefusesAMalformedMonth) {
  EXPECT_EQ(testsupport::message_of([&] { report("2024-13"); }), "Competência inválida. Use MM/AAAA, entre 1900 e 2199.");
}

}  // namespace
