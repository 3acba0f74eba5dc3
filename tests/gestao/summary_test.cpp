/*
 * Checks two ways of adding up a month's payroll state. One sorts components into origins by
 * ordered rules and totals credits, debits, net and distinct people for each origin; the other
 * nets the state's entries by rubric and by person. Both are given book(), whose catalogue decides
 * whether a rubric is a credit or a debit, so the fixtures carry plain cents and the sign comes
 * from the rubric. Lists are compared as text, which pins their order as well as their values.
 */
#include <gtest/gtest.h>

#include "gestao/gestao.h"
#include "gestao/records.h"

namespace {

using gestao_test::book;
using gestao_test::lines;
using gestao_test::Strings;
using gestao_test::total;

// Keys in extra are written after the three base ones, so an extra key of the same name replaces
// the base value instead of adding a second one.
Json component(std::int64_t eid, const std::string& rubric, std::int64_t cents, const Json& extra = Json::object()) {
  Json c = {{"employee_id", eid}, {"rubric", rubric}, {"cents", cents}};
  for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
  return c;
}

// The overlaps show the order: type freelance beats rubric rescisao, which beats source ferias,
// which in turn beats rubric saldo_neg. A component that matches no rule falls to folha, so even
// an empty object lands in an origin.
TEST(GestaoOrigin, TheFirstMatchingRuleDecides) {
  struct Case {
    Json comp;
    std::string origin;
  } cases[] = {
      // The overlaps the rule order settles.
      {{{"type", "freelance"}, {"rubric", "rescisao"}, {"source", "ferias"}}, "freelancer"},
      {{{"rubric", "rescisao"}, {"source", "ferias"}}, "rescisao"},
      {{{"rubric", "saldo_neg"}, {"source", "ferias"}}, "ferias"},
      {{{"type", "ferias_ajuste"}, {"rubric", "vale"}, {"source", "ferias"}}, "ferias"},
      {{{"rubric", "ferias_desc"}, {"source", "manual"}}, "ferias"},
      {{{"rubric", "ferias"}}, "ferias"},
      {{{"rubric", "saldo_neg"}, {"source", "saldo"}}, "saldo"},
      {{{"rubric", "salary"}, {"type", "manual"}, {"source", "pdf"}}, "folha"},
      {{{"rubric", "vale"}, {"type", "installment"}, {"source", "scheduled"}}, "folha"},
      // Exact text equality only, and missing or non-text keys match nothing.
      {{{"type", "Freelance"}, {"rubric", "Rescisao"}}, "folha"},
      {{{"type", nullptr}, {"rubric", 7}}, "folha"},
      {Json::object(), "folha"},
  };
  for (const Case& c : cases) EXPECT_EQ(gestao::_origem(c.comp), c.origin) << c.comp.dump();
}

// A missing components key and an empty array must give the same five rows in the same order.
TEST(GestaoOrigins, AStateWithoutComponentsListsAllFiveAtZero) {
  for (const Json& state : {Json{{"components", Json::array()}}, Json::object()})
    EXPECT_EQ(lines(gestao::origens(book(), state)),
              (Strings{
                  R"j({"id": "folha", "label": "Folha / holerites normais", "credits": 0, "debits": 0, "net": 0, "pessoas": 0})j",
                  R"j({"id": "ferias", "label": "Férias", "credits": 0, "debits": 0, "net": 0, "pessoas": 0})j",
                  R"j({"id": "freelancer", "label": "Freelancers", "credits": 0, "debits": 0, "net": 0, "pessoas": 0})j",
                  R"j({"id": "rescisao", "label": "Rescisões", "credits": 0, "debits": 0, "net": 0, "pessoas": 0})j",
                  R"j({"id": "saldo", "label": "Saldo negativo anterior", "credits": 0, "debits": 0, "net": 0, "pessoas": 0})j",
              }));
}

TEST(GestaoOrigins, CountsEachComponentWithItsSignAndSkipsUnpaidItems) {
  // Folha gets credits 100000 + 1000 = 101000 and debits 5000 + 7000 + 300 = 12300 from employees
  // 1, 2 and 5; the held and cancelled items add neither cents nor a person. An empty state text
  // does not exclude an item. Employee 1 counts again under ferias, since people are distinct only
  // within one origin.
  const Json state = {
      {"components",
       {
           component(1, "salary", 100000, {{"type", "manual"}, {"source", "manual"}}),
           component(1, "vale", 5000, {{"type", "installment"}, {"state", "posted"}}),
           component(2, "vale", 7000, {{"type", "installment"}, {"state", "released"}}),
           component(3, "vale", 9000, {{"type", "installment"}, {"state", "held"}}),
           component(4, "aluguel", 9000, {{"type", "recurring"}, {"state", "cancelled"}}),
           component(5, "grat", 1000, {{"state", ""}}),
           // A rubric the catalogue lost counts as a debit.
           component(5, "antiga", 300, {{"type", "manual"}}),
           // A vacation adjustment may be negative and pull its origin's debits below 0.
           component(1, "vale", -2500, {{"type", "ferias_ajuste"}, {"source", "ferias"}}),
           component(1, "ferias", 80000, {{"type", "ferias"}, {"source", "ferias"}}),
           component(6, "freelance", 24000, {{"type", "freelance"}, {"source", "calendar"}}),
           component(7, "rescisao", 150000, {{"type", "rescisao"}, {"source", "rescisao"}}),
           component(7, "saldo_neg", 4000, {{"type", "saldo_neg"}, {"source", "saldo"}}),
       }}};
  // For ferias the negative debit raises the net: 80000 - (-2500) = 82500.
  EXPECT_EQ(lines(gestao::origens(book(), state)),
            (Strings{
                R"j({"id": "folha", "label": "Folha / holerites normais", "credits": 101000, "debits": 12300, "net": 88700, "pessoas": 3})j",
                R"j({"id": "ferias", "label": "Férias", "credits": 80000, "debits": -2500, "net": 82500, "pessoas": 1})j",
                R"j({"id": "freelancer", "label": "Freelancers", "credits": 24000, "debits": 0, "net": 24000, "pessoas": 1})j",
                R"j({"id": "rescisao", "label": "Rescisões", "credits": 150000, "debits": 0, "net": 150000, "pessoas": 1})j",
                R"j({"id": "saldo", "label": "Saldo negativo anterior", "credits": 0, "debits": 4000, "net": -4000, "pessoas": 1})j",
            }));
}

// Walks pessoas in its own order, so the expected text also checks that people stand by first
// appearance and not by id.
std::string people(const gestao::MonthSummary& s) {
  std::string out;
  for (const auto& [id, net] : s.pessoas) out += std::to_string(id) + "=" + std::to_string(net) + " ";
  return out;
}

std::string rubrics(const gestao::MonthSummary& s) {
  std::string out;
  for (const auto& [id, cents] : s.rubricas) out += id + "=" + std::to_string(cents) + " ";
  return out;
}

TEST(GestaoSummary, AStateWithoutEntriesSumsToZero) {
  const gestao::MonthSummary s = gestao::resumo(book(), Json::object());
  EXPECT_EQ(std::tie(s.credits, s.debits, s.net, s.efetivo), std::make_tuple(0, 0, 0, 0));
  EXPECT_TRUE(s.rubricas.empty());
  EXPECT_TRUE(s.pessoas.empty());
}

TEST(GestaoSummary, NetsPeopleAndPaysOutOnlyThePositiveNets) {
  // Employee 9 nets 10000 - 3000 - 4500 - 7500 = -5000, employee 4 nets 20000 and employee 5 nets
  // 0. The entries of employee 9 are split around those of employee 4 to show that they still
  // gather under one person.
  const Json state = {{"entries",
                       {
                           total(9, "salary", 10000),
                           total(9, "vale", 3000),
                           total(4, "salary", 20000),
                           total(9, "comp_mes", 4500),
                           total(9, "antiga", 7500),  // unknown to the catalogue: a debit
                           total(5, "grat", 2000),
                           total(5, "aluguel", 2000),  // nets to 0: listed, pays nothing
                       }}};
  const gestao::MonthSummary s = gestao::resumo(book(), state);
  EXPECT_EQ(s.credits, 32000);
  EXPECT_EQ(s.debits, 17000);
  EXPECT_EQ(s.net, 15000);
  // More than the net of 15000, because the -5000 of employee 9 is left out instead of being set
  // against what employee 4 receives.
  EXPECT_EQ(s.efetivo, 20000);
  EXPECT_EQ(people(s), "9=-5000 4=20000 5=0 ");
  EXPECT_EQ(rubrics(s), "salary=30000 vale=3000 comp_mes=4500 antiga=7500 grat=2000 aluguel=2000 ");
  // A person who nets to 0 must stay distinguishable from one without entries, who gives no value
  // at all.
  EXPECT_EQ(s.pessoa(5), 0);
  EXPECT_EQ(s.pessoa(6), std::nullopt);
}

TEST(GestaoSummary, ADebitRubricAddsItsEntriesUnsigned) {
  // The rubric total stays positive although it is a debit, 3000 + 4500 = 7500. Both people end
  // below zero, so nothing is paid out.
  const gestao::MonthSummary s =
      gestao::resumo(book(), Json{{"entries", {total(1, "vale", 3000), total(2, "vale", 4500)}}});
  EXPECT_EQ(rubrics(s), "vale=7500 ");
  EXPECT_EQ(s.debits, 7500);
  EXPECT_EQ(s.efetivo, 0);
}

}  // namespace
