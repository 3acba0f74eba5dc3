// The pre-closing checklist: seven fixed checks over one month state, always all listed. Who each
// check finds is taken with the month's facts (month_facts.cpp), but for the negative nets,
// which follow the rubric kinds.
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
static_assert(std::size(CHECKS) == CHECK_COUNT);

/// How many identifiers a check lists; its count is taken before the cut.
constexpr std::size_t MAX_LISTED = 50;

}  // namespace

Json pendencias(const Payroll& pr, const MonthFacts& month) {
  // The people with a negative net depend on the kinds; the other checks on the state alone.
  std::vector<std::int64_t> negatives;
  for (const auto& [id, net] : resumo(pr, month).pessoas)
    if (net < 0) negatives.push_back(id);
  auto cases = [&](std::size_t i) -> const std::vector<std::int64_t>& {
    return i == NEGATIVOS ? negatives : month.checks[i];
  };

  Json itens = Json::array();
  std::int64_t alta = 0, total = 0;
  for (std::size_t i = 0; i < CHECK_COUNT; ++i) {
    const Check& check = CHECKS[i];
    const std::vector<std::int64_t>& found = cases(i);
    const auto quantidade = static_cast<std::int64_t>(found.size());
    Json ids = Json::array();
    for (std::size_t k = 0; k < found.size() && k < MAX_LISTED; ++k) ids.push_back(found[k]);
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

Json pendencias(const Payroll& pr, const Json& state) { return pendencias(pr, MonthFacts::from_state(state)); }

}  // namespace gestao
