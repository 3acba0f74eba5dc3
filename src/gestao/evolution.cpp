// The evolution over months: each month's summary and its nets per sector, oldest month first.
#include <unordered_map>

#include "gestao/gestao.h"
#include "gestao/support.h"
#include "payroll/validation.h"

namespace gestao {

namespace {

// The signed nets per sector, sectors where their first person occurs in the summary. A
// person missing from the month's employee list (or without a sector) has none.
Json sectors(const MonthSummary& s, const MonthFacts& month) {
  std::unordered_map<std::int64_t, std::string_view> sector_of;
  for (const Employee& e : month.employees) sector_of[e.key] = e.sector;
  Json out = Json::object();
  for (const auto& [id, net] : s.pessoas) {
    auto found = sector_of.find(id);
    std::string sector(found == sector_of.end() || found->second.empty() ? payroll::NO_SECTOR : found->second);
    auto at = out.find(sector);
    if (at == out.end())
      append(out, std::move(sector), net);
    else
      *at = at->get<std::int64_t>() + net;
  }
  return out;
}

}  // namespace

Json evolucao(const Payroll& pr, std::string_view m, std::int64_t n, Months& months) {
  Json meses = Json::array();
  if (n < 1) return Json{{"meses", std::move(meses)}};
  // Only the first month can leave the calendar's range (the rest run up to m), and it is
  // checked before any state is read, so a refused series costs nothing.
  const std::string first = payroll::next_month(m, -(n - 1));
  for (std::int64_t i = 0; i < n; ++i) {
    const std::string x = i == 0 ? first : payroll::next_month(first, i);
    const std::shared_ptr<const MonthFacts> state = months.facts(x);
    const MonthSummary s = resumo(pr, *state);
    const bool closed = state->closed;
    if (s.pessoas.empty() && !closed) {
      Json empty = object_with_room(2);
      append(empty, "month", x);
      append(empty, "vazio", true);
      meses.push_back(std::move(empty));
      continue;
    }
    Json month = object_with_room(9);
    append(month, "month", x);
    append(month, "vazio", false);
    append(month, "fechada", closed);
    append(month, "credits", s.credits);
    append(month, "debits", s.debits);
    append(month, "net", s.net);
    append(month, "efetivo", s.efetivo);
    append(month, "pessoas", static_cast<std::int64_t>(s.pessoas.size()));
    append(month, "setores", sectors(s, *state));
    meses.push_back(std::move(month));
  }
  return Json{{"meses", std::move(meses)}};
}

Json evolucao(const Payroll& pr, std::string_view m, std::int64_t n) {
  BookMonths months(pr);
  return evolucao(pr, m, n, months);
}

}  // namespace gestao
