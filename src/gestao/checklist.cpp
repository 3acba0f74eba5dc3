// The pre-closing checklist: seven fixed checks over one month state, always all listed.
#include <array>
#include <set>
#include <unordered_set>

#include "gestao/gestao.h"
#include "gestao/support.h"

namespace gestao {

namespace {

struct Check {
  std::string_view id, label, gravidade, dica;
};

constexpr Check CHECKS[] = {
    {"sem_salario", "Funcionários CLT ativos sem salário", "alta",
     "Importe o PDF da folha ou lance o salário na rubrica Salário líquido."},
    {"sem_setor", "Funcionários com movimento e sem setor", "media",
     "Preencha o setor no cadastro para o relatório por setor ficar correto."},
    {"ferias_pendentes", "Férias pagas nesta competência sem valores", "alta",
     "Digite o bruto e os descontos na aba Férias."},
    {"rescisoes_pendentes", "Rescisões sem valores", "alta", "Digite as verbas e o FGTS na aba Valores de rescisão."},
    {"retidos", "Programações retidas fora do total", "media",
     "Confira em Recorrências e parcelas e libere se for o caso."},
    {"negativos", "Pessoas com líquido negativo (vai para o mês seguinte)", "info",
     "Ao fechar, o saldo negativo vira débito na próxima competência."},
    {"freelancers_sem_dias", "Freelancers ativos sem dias marcados", "info",
     "Se trabalharam, marque os dias no calendário de Freelancers."},
};
constexpr std::size_t CHECK_COUNT = std::size(CHECKS);

/// How many identifiers a check lists; its count is taken before the cut.
constexpr std::size_t MAX_LISTED = 50;

bool flag(const Json& record, std::string_view key) { return json_util::truthy(json_util::get(record, key)); }

}  // namespace

Json pendencias(const Payroll& pr, const Json& state) {
  const std::string first_day = std::string(row_text(state, "month")) + "-01";

  std::unordered_set<std::int64_t> with_salary, with_movement, with_days;
  for (const Json& entry : row_list(state, "entries")) {
    const std::int64_t id = row_int(entry, "employee_id");
    with_movement.insert(id);
    if (row_text(entry, "rubric") == "salary") with_salary.insert(id);
  }
  for (const Json& comp : row_list(state, "components"))
    if (row_text(comp, "type") == "freelance") with_days.insert(row_int(comp, "employee_id"));

  std::array<std::vector<std::int64_t>, CHECK_COUNT> cases;
  for (const Json& e : row_list(state, "employees")) {
    const std::int64_t id = row_int(e, "id");
    const std::string_view contract = row_text(e, "contract");
    const bool active = json_util::truthy(json_util::get(e, "active"));
    const std::string_view status = row_text(e, "status");
    const std::string_view terminated_on = row_text(e, "terminated_on");
    // A termination dated within the month still leaves the month's salary to be paid.
    const bool clt_in_force = contract == "CLT" && active && (status == "active" || status == "notice") &&
                              (terminated_on.empty() || terminated_on >= first_day);
    if (clt_in_force && !with_salary.count(id)) cases[0].push_back(id);
    if (with_movement.count(id) && row_text(e, "sector").empty()) cases[1].push_back(id);
    if (contract == "FREELANCER" && active && terminated_on.empty() && !with_days.count(id)) cases[6].push_back(id);
  }
  for (const Json& f : row_list(state, "ferias"))
    if (flag(f, "paga_nesta") && flag(f, "pendente")) cases[2].push_back(row_int(f, "employee_id"));
  for (const Json& r : row_list(state, "rescisoes"))
    if (flag(r, "pendente")) cases[3].push_back(row_int(r, "employee_id"));
  std::set<std::int64_t> held;
  for (const Json& item : row_list(state, "scheduled_items"))
    if (row_text(item, "state") == "held") held.insert(row_int(item, "employee_id"));
  cases[4].assign(held.begin(), held.end());
  for (const auto& [id, net] : resumo(pr, state).pessoas)
    if (net < 0) cases[5].push_back(id);

  Json itens = Json::array();
  std::int64_t alta = 0, total = 0;
  for (std::size_t i = 0; i < CHECK_COUNT; ++i) {
    const Check& check = CHECKS[i];
    const auto quantidade = static_cast<std::int64_t>(cases[i].size());
    Json ids = Json::array();
    for (std::size_t k = 0; k < cases[i].size() && k < MAX_LISTED; ++k) ids.push_back(cases[i][k]);
    Json item = object_with_room(6);
    append(item, "id", std::string(check.id));
    append(item, "label", std::string(check.label));
    append(item, "gravidade", std::string(check.gravidade));
    append(item, "quantidade", quantidade);
    append(item, "funcionarios", std::move(ids));
    append(item, "dica", std::string(check.dica));
    itens.push_back(std::move(item));
    if (check.gravidade == "alta") alta += quantidade;
    if (check.gravidade != "info") total += quantidade;
  }
  Json out = object_with_room(3);
  append(out, "itens", std::move(itens));
  append(out, "alta", alta);
  append(out, "total", total);
  return out;
}

}  // namespace gestao
