/*
 * Checks the month's list of pending matters that gestao::pendencias derives from a state
 * document. Most tests build the state by hand, giving just the fields the checks under test read;
 * the last one takes it from stored entries through get_state. Each result holds the checks under
 * "itens" plus two sums: "alta" adds up the counts of the checks of that gravity, "total" adds
 * those of gravity "media" to them, and "info" checks enter neither. The helpers check and ids
 * pick one check and its employee ids out of the result.
 */
#include <gtest/gtest.h>

#include "gestao/gestao.h"
#include "gestao/records.h"
#include "support/month_records.h"

namespace {

using gestao_test::book;
using gestao_test::employee;
using gestao_test::lines;
using gestao_test::Strings;
using gestao_test::total;

// One check of the list, by id.
const Json& check(const Json& doc, const std::string& id) {
  // The reference points into doc, so a result passed as a temporary may be used only within the
  // same full expression.
  for (const Json& item : doc["itens"])
    if (item["id"] == id) return item;
  // Throwing makes a renamed or dropped check fail the test, where a null item could pass for an
  // empty one.
  throw std::runtime_error("check not listed: " + id);
}

std::vector<std::int64_t> ids(const Json& item) { return item["funcionarios"].get<std::vector<std::int64_t>>(); }

// The state holds nothing but the month, so absent lists must count as empty ones. Comparing whole
// lines also fixes the order of the checks, their texts and their gravity.
TEST(GestaoChecklist, AnEmptyMonthListsTheSevenChecksAtZero) {
  const Json doc = gestao::pendencias(book(), Json{{"month", "2024-05"}});
  EXPECT_EQ(lines(doc["itens"]),
            (Strings{
                R"j({"id": "sem_salario", "label": "Funcionários CLT ativos sem salário", "gravidade": "alta", "quantidade": 0, "funcionarios": [], "dica": "Importe o PDF da folha ou lance o salário na rubrica Salário líquido."})j",
                R"j({"id": "sem_setor", "label": "Funcionários com movimento e sem setor", "gravidade": "media", "quantidade": 0, "funcionarios": [], "dica": "Preencha o setor no cadastro para o relatório por setor ficar correto."})j",
                R"j({"id": "ferias_pendentes", "label": "Férias pagas nesta competência sem valores", "gravidade": "alta", "quantidade": 0, "funcionarios": [], "dica": "Digite o bruto e os descontos na aba Férias."})j",
                R"j({"id": "rescisoes_pendentes", "label": "Rescisões sem valores", "gravidade": "alta", "quantidade": 0, "funcionarios": [], "dica": "Digite as verbas e o FGTS na aba Valores de rescisão."})j",
                R"j({"id": "retidos", "label": "Programações retidas fora do total", "gravidade": "media", "quantidade": 0, "funcionarios": [], "dica": "Confira em Recorrências e parcelas e libere se for o caso."})j",
                R"j({"id": "negativos", "label": "Pessoas com líquido negativo (vai para o mês seguinte)", "gravidade": "info", "quantidade": 0, "funcionarios": [], "dica": "Ao fechar, o saldo negativo vira débito na próxima competência."})j",
                R"j({"id": "freelancers_sem_dias", "label": "Freelancers ativos sem dias marcados", "gravidade": "info", "quantidade": 0, "funcionarios": [], "dica": "Se trabalharam, marque os dias no calendário de Freelancers."})j",
            }));
  EXPECT_EQ(doc["alta"], 0);
  EXPECT_EQ(doc["total"], 0);
  EXPECT_EQ(testsupport::keys_of(doc), (Strings{"itens", "alta", "total"}));
}

// Each case overrides fields of an employee who by default counts as an active CLT one. Contract,
// flag, status and termination date must all agree: the last day of April excludes the person from
// May, the first of May does not.
TEST(GestaoChecklist, ActiveCltMeansContractFlagStatusAndTerminationNotBeforeTheMonth) {
  struct Case {
    Json fields;
    bool expected;
  } cases[] = {
      {{{"status", "active"}}, true},
      {{{"status", "notice"}, {"terminated_on", "2024-05-01"}}, true},   // ends within the month
      {{{"status", "notice"}, {"terminated_on", "2024-06-15"}}, true},
      {{{"status", "notice"}, {"terminated_on", "2024-04-30"}}, false},  // ended the month before
      {{{"status", "inss"}}, false},
      {{{"status", "vacation"}}, false},
      {{{"status", "inactive"}}, false},
      {{{"status", "not_started"}}, false},
      {{{"status", "dismissed"}}, false},
      {{{"active", 0}}, false},
      {{{"contract", "FREELANCER"}}, false},
      {Json{{"status", nullptr}}, false},
  };
  for (const Case& c : cases) {
    // There are no entries, so nobody has a salary and the count is 1 exactly when the person is
    // taken as active CLT.
    const Json state = {{"month", "2024-05"}, {"employees", {employee(7, "Ana", c.fields)}}};
    EXPECT_EQ(check(gestao::pendencias(book(), state), "sem_salario")["quantidade"], c.expected ? 1 : 0)
        << c.fields.dump();
  }
}

// The limit of fifty applies to the ids alone; the count and both sums still cover everyone.
TEST(GestaoChecklist, CountsEveryCaseButListsTheFirstFifty) {
  Json state = {{"month", "2024-05"}, {"employees", Json::array()}};
  // Ids descending, so the list's order can only come from the state's.
  for (std::int64_t id = 60; id >= 1; --id) state["employees"].push_back(employee(id, "E" + std::to_string(id)));
  const Json doc = gestao::pendencias(book(), state);
  const Json& item = check(doc, "sem_salario");
  EXPECT_EQ(item["quantidade"], 60);
  std::vector<std::int64_t> first_fifty;
  // Ids 60 down to 11 make fifty; 10 to 1 are cut off.
  for (std::int64_t id = 60; id > 10; --id) first_fifty.push_back(id);
  EXPECT_EQ(ids(item), first_fifty);
  EXPECT_EQ(doc["alta"], 60);
  // Equal to "alta": these people have no sector either, but without any movement sem_setor stays
  // at 0.
  EXPECT_EQ(doc["total"], 60);
}

// One state feeds all seven checks, with near misses beside each hit, so a condition that is too
// loose shows up as an extra id.
TEST(GestaoChecklist, FindsTheCasesOfEachCheckInTheirOrder) {
  const Json state = {
      {"month", "2024-05"},
      {"employees",
       {
           employee(1, "Com salário", {{"sector", "Cozinha"}}),
           employee(2, "Arquivada", {{"active", 0}, {"status", "inactive"}}),  // movement, no sector
           employee(3, "Sem salário", {{"sector", "Bar"}}),
           employee(4, "Free com dias", {{"contract", "FREELANCER"}, {"sector", "Bar"}}),
           employee(5, "Free sem dias", {{"contract", "FREELANCER"}, {"sector", "Bar"}}),
           employee(6, "Free desligado", {{"contract", "FREELANCER"}, {"terminated_on", "2024-09-01"}}),
           employee(8, "Free arquivado", {{"contract", "FREELANCER"}, {"active", 0}}),
       }},
      {"entries",
       {
           total(1, "salary", 100000),
           total(2, "vale", 30000),
           total(1, "vale", 100000),  // net 0: not negative
           total(4, "freelance", 24000),
       }},
      {"components", {{{"employee_id", 4}, {"rubric", "freelance"}, {"cents", 24000}, {"type", "freelance"}}}},
      {"ferias",
       {
           {{"employee_id", 3}, {"paga_nesta", true}, {"pendente", true}},
           {{"employee_id", 1}, {"paga_nesta", true}, {"pendente", false}},
           {{"employee_id", 9}, {"paga_nesta", false}, {"pendente", true}},
           {{"employee_id", 3}, {"paga_nesta", true}, {"pendente", true}},  // a second record counts again
       }},
      {"rescisoes", {{{"employee_id", 6}, {"pendente", true}}, {{"employee_id", 2}, {"pendente", false}}}},
      {"scheduled_items",
       {
           {{"employee_id", 9}, {"state", "held"}},
           {{"employee_id", 2}, {"state", "held"}},
           {{"employee_id", 9}, {"state", "held"}},
           {{"employee_id", 9}, {"state", "held"}},
           {{"employee_id", 1}, {"state", "posted"}},
           {{"employee_id", 3}, {"state", "cancelled"}},
       }},
  };
  const Json doc = gestao::pendencias(book(), state);
  // Person 2 has no salary either but is archived, and 4, 5, 6 and 8 are freelancers.
  EXPECT_EQ(ids(check(doc, "sem_salario")), (std::vector<std::int64_t>{3}));
  // Being archived does not exempt person 2, whose vale is movement. 6 and 8 have no sector
  // either, but no entry names them.
  EXPECT_EQ(ids(check(doc, "sem_setor")), (std::vector<std::int64_t>{2}));
  // Records are listed, not people, so 3 appears twice. 1 already has its values and 9 is not paid
  // in this month.
  EXPECT_EQ(ids(check(doc, "ferias_pendentes")), (std::vector<std::int64_t>{3, 3}));
  EXPECT_EQ(ids(check(doc, "rescisoes_pendentes")), (std::vector<std::int64_t>{6}));
  // Here people are listed, not items: the three held items of 9 count once, and the ids come out
  // ascending although 9 is first in the state. Posted and cancelled items are ignored.
  EXPECT_EQ(ids(check(doc, "retidos")), (std::vector<std::int64_t>{2, 9}));
  // Person 2 has 0 - 30000, below zero; person 1 has 100000 - 100000 = 0 and stays out.
  EXPECT_EQ(ids(check(doc, "negativos")), (std::vector<std::int64_t>{2}));
  // The freelance component keeps 4 out, and the archived flag 8. Person 6 is out although the
  // termination date lies after the month, unlike a CLT employee on notice.
  EXPECT_EQ(ids(check(doc, "freelancers_sem_dias")), (std::vector<std::int64_t>{5}));
  // alta: sem_salario, ferias_pendentes, rescisoes_pendentes; total adds sem_setor and retidos.
  EXPECT_EQ(doc["alta"], 1 + 2 + 1);
  // In list order: sem_salario 1, sem_setor 1, ferias_pendentes 2, rescisoes_pendentes 1, retidos
  // 2, which makes 7. The one negative net and the one freelancer without days are left out.
  EXPECT_EQ(doc["total"], 1 + 1 + 2 + 1 + 2);
}

// The vale of 500 with no earnings gives a net of -500, and no freelance component means no days.
// The contract keeps the person out of sem_salario, and the sector out of sem_setor despite the
// movement.
TEST(GestaoChecklist, OnlyInformationFindingsLeaveTheTotalAtZero) {
  const Json state = {{"month", "2024-05"},
                      {"employees", {employee(1, "Free", {{"contract", "FREELANCER"}, {"sector", "Bar"}})}},
                      {"entries", {total(1, "vale", 500)}}};
  const Json doc = gestao::pendencias(book(), state);
  EXPECT_EQ(check(doc, "negativos")["quantidade"], 1);
  EXPECT_EQ(check(doc, "freelancers_sem_dias")["quantidade"], 1);
  EXPECT_EQ(doc["alta"], 0);
  EXPECT_EQ(doc["total"], 0);
}

// GoogleTest does not allow TEST and TEST_F in one suite, so the test that needs the fixture gets
// a suite name of its own.
class GestaoChecklistState : public testsupport::MonthTest {};

TEST_F(GestaoChecklistState, ASalarySetToZeroLeavesTheEmployeeWithoutSalary) {
  std::int64_t ana = insert_employee("1", "Ana");
  std::int64_t bia = insert_employee("2", "Bia");
  entry(ana, "2024-05", "salary", 0);
  entry(bia, "2024-05", "salary", 150000);
  // The amount decides: a salary of 0 counts as none, while Bia's 150000 keeps her off the list.
  const Json doc = gestao::pendencias(book(), book().get_state("2024-05"));
  EXPECT_EQ(ids(check(doc, "sem_salario")), (std::vector<std::int64_t>{ana}));
}

}  // namespace
