// The month summary and the totals per payment origin: the ground the other reports stand on.
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "gestao/gestao.h"
#include "gestao/support.h"

namespace gestao {

std::optional<std::int64_t> MonthSummary::pessoa(std::int64_t employee_id) const {
  for (const auto& [id, cents] : pessoas)
    if (id == employee_id) return cents;
  return std::nullopt;
}

std::string_view _origem(const Json& comp) {
  const std::string_view rubric = row_text(comp, "rubric");
  if (row_text(comp, "type") == "freelance") return "freelancer";
  if (rubric == "rescisao") return "rescisao";
  if (row_text(comp, "source") == "ferias" || rubric == "ferias" || rubric == "ferias_desc") return "ferias";
  if (rubric == "saldo_neg") return "saldo";
  return "folha";
}

Json origens(const Payroll& pr, const Json& state) {
  struct Totals {
    std::int64_t credits = 0, debits = 0;
    std::unordered_set<std::int64_t> people;
  };
  std::array<Totals, ORIGENS.size()> totals;
  auto slot = [](std::string_view origin) -> std::size_t {
    for (std::size_t i = 0; i < ORIGENS.size(); ++i)
      if (ORIGENS[i].first == origin) return i;
    return 0;  // _origem only answers ids of ORIGENS
  };

  for (const Json& comp : row_list(state, "components")) {
    // Held and cancelled items are not paid this month; components without a state always are.
    const std::string_view s = row_text(comp, "state");
    if (!s.empty() && s != "posted" && s != "released") continue;
    Totals& t = totals[slot(_origem(comp))];
    (payroll::is_credit(pr.kinds, std::string(row_text(comp, "rubric"))) ? t.credits : t.debits) +=
        row_int(comp, "cents");
    t.people.insert(row_int(comp, "employee_id"));
  }

  Json out = Json::array();
  for (std::size_t i = 0; i < ORIGENS.size(); ++i) {
    Json o = object_with_room(6);
    append(o, "id", std::string(ORIGENS[i].first));
    append(o, "label", std::string(ORIGENS[i].second));
    append(o, "credits", totals[i].credits);
    append(o, "debits", totals[i].debits);
    append(o, "net", totals[i].credits - totals[i].debits);
    append(o, "pessoas", static_cast<std::int64_t>(totals[i].people.size()));
    out.push_back(std::move(o));
  }
  return out;
}

MonthSummary resumo(const Payroll& pr, const Json& state) {
  MonthSummary s;
  std::unordered_map<std::string, std::size_t> rubric_at;
  std::unordered_map<std::int64_t, std::size_t> person_at;
  for (const Json& entry : row_list(state, "entries")) {
    std::string rubric(row_text(entry, "rubric"));
    const std::int64_t id = row_int(entry, "employee_id");
    const std::int64_t cents = row_int(entry, "cents");
    const bool credit = payroll::is_credit(pr.kinds, rubric);
    (credit ? s.credits : s.debits) += cents;

    auto [r, new_rubric] = rubric_at.emplace(rubric, s.rubricas.size());
    if (new_rubric) s.rubricas.emplace_back(std::move(rubric), 0);
    s.rubricas[r->second].second += cents;

    auto [p, new_person] = person_at.emplace(id, s.pessoas.size());
    if (new_person) s.pessoas.emplace_back(id, 0);
    s.pessoas[p->second].second += credit ? cents : -cents;
  }
  s.net = s.credits - s.debits;
  for (const auto& [id, net] : s.pessoas)
    if (net > 0) s.efetivo += net;
  return s;
}

}  // namespace gestao
