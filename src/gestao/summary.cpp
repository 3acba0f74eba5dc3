// The month summary and the totals per payment origin: the ground the other reports stand on.
#include <unordered_map>

#include "gestao/gestao.h"
#include "gestao/support.h"

namespace gestao {

// An empty result means the person has no entry in the month, which differs from a net of 0.
std::optional<std::int64_t> MonthSummary::pessoa(std::int64_t employee_id) const {
  for (const auto& [id, cents] : pessoas)
    if (id == employee_id) return cents;
  return std::nullopt;
}

std::string_view _origem(const Json& comp) {
  return origin_of(row_text(comp, "type"), row_text(comp, "rubric"), row_text(comp, "source"));
}

// The kinds are applied here, when the report is made. Every origin gets a row, even one with no
// components, in the order of ORIGENS. Debits are summed with the sign they carry and subtracted
// once: credits 5000 and debits 800 give net 4200.
Json origens(const Payroll& pr, const MonthFacts& month) {
  Json out = Json::array();
  for (std::size_t i = 0; i < ORIGENS.size(); ++i) {
    const MonthFacts::Origin& origin = month.origins[i];
    std::int64_t credits = 0, debits = 0;
    for (const auto& [rubric, cents] : origin.cents)
      (payroll::is_credit(pr.kinds, month.rubrics[rubric]) ? credits : debits) += cents;
    Json o = object_with_room(6);
    append(o, "id", std::string(ORIGENS[i].first));
    append(o, "label", std::string(ORIGENS[i].second));
    append(o, "credits", credits);
    append(o, "debits", debits);
    append(o, "net", credits - debits);
    append(o, "pessoas", origin.people);
    out.push_back(std::move(o));
  }
  return out;
}

Json origens(const Payroll& pr, const Json& state) { return origens(pr, MonthFacts::from_state(state)); }

MonthSummary resumo(const Payroll& pr, const MonthFacts& month) {
  constexpr std::size_t NONE = std::string::npos;
  MonthSummary s;
  // The kind of each rubric is looked up once, not once per entry.
  std::vector<char> credit(month.rubrics.size());
  for (std::size_t r = 0; r < month.rubrics.size(); ++r) credit[r] = payroll::is_credit(pr.kinds, month.rubrics[r]);
  // Maps a rubric of the facts to its place in the summary. The summary lists rubrics in the order
  // entries first use them; one met only in components keeps NONE and is not listed.
  std::vector<std::size_t> rubric_at(month.rubrics.size(), NONE);
  std::unordered_map<std::int64_t, std::size_t> person_at;
  person_at.reserve(month.entries.size());
  for (const MonthFacts::Total& entry : month.entries) {
    const bool is_credit = credit[entry.rubric];
    (is_credit ? s.credits : s.debits) += entry.cents;

    std::size_t& r = rubric_at[entry.rubric];
    if (r == NONE) {
      r = s.rubricas.size();
      s.rubricas.emplace_back(month.rubrics[entry.rubric], 0);
    }
    s.rubricas[r].second += entry.cents;

    // For a known person emplace changes nothing and returns the existing position, so the size
    // offered is used only for a new one.
    auto [p, new_person] = person_at.emplace(entry.employee_id, s.pessoas.size());
    if (new_person) s.pessoas.emplace_back(entry.employee_id, 0);
    s.pessoas[p->second].second += is_credit ? entry.cents : -entry.cents;
  }
  s.net = s.credits - s.debits;
  // Negative nets are left out: people at 2500 and -100 give net 2400 but efetivo 2500.
  for (const auto& [id, net] : s.pessoas)
    if (net > 0) s.efetivo += net;
  return s;
}

MonthSummary resumo(const Payroll& pr, const Json& state) { return resumo(pr, MonthFacts::from_state(state)); }

}  // namespace gestao
