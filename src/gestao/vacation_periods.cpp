// Vacation acquisition periods: each year of work from the hire date earns 30 days, to be
// granted by the end of the following year. Dates and day counts only, never amounts.
#include <array>
#include <unordered_map>

#include "gestao/gestao.h"
#include "gestao/support.h"

namespace gestao {

namespace {

/// The days each acquisition period earns.
constexpr std::int64_t DIAS_POR_PERIODO = 30;

/// The situations in order of urgency: an employee's is the first that any period has.
constexpr std::array<std::string_view, 5> URGENCIA{"vencido", "vencendo", "a_gozar", "em_aquisicao", "quitado"};

// The days of every vacation record in force, per employee, whatever their dates: vacations
// are not tied to the period in which they fall.
std::unordered_map<std::int64_t, std::int64_t> vacation_pools(db::Connection& c) {
  std::unordered_map<std::int64_t, std::int64_t> pools;
  auto stmt = c.query("SELECT employee_id,inicio,fim FROM ferias WHERE ativo=1");  // a sum: no order needed
  while (stmt.executeStep()) {
    const calendar::Date inicio = stored_date(stmt.getColumn(1).getString());
    const calendar::Date fim = stored_date(stmt.getColumn(2).getString());
    pools[stmt.getColumn(0).getInt64()] += days_from(inicio, fim) + 1;
  }
  return pools;
}

Json without_hire_date(const Json& id) {
  Json out = object_with_room(4);
  append(out, "employee_id", id);
  append(out, "sem_admissao", true);
  append(out, "periodos", Json::array());
  append(out, "situacao", "sem_admissao");
  return out;
}

Json employee_periods(const Employee& e, std::int64_t pool, const calendar::Date& hoje) {
  const calendar::Date hired = stored_date(e.hired_on);
  const std::string& cutoff = e.ferias_quitado_ate;
  Json periods = Json::array();
  std::size_t most_urgent = URGENCIA.size();
  for (int k = 0;; ++k) {
    const calendar::Date inicio = _mais_anos(hired, k);
    if (inicio > hoje) break;
    const calendar::Date fim = plus_days(_mais_anos(hired, k + 1), -1);
    const calendar::Date concessivo = plus_days(_mais_anos(hired, k + 2), -1);
    const std::string fim_text = calendar::format(fim);
    const bool settled = !cutoff.empty() && fim_text <= cutoff;

    // A settled period takes nothing from the pool, which goes to the oldest unsettled ones;
    // the running period draws too (vacation granted in advance) but stays in acquisition.
    std::int64_t gozados = DIAS_POR_PERIODO;
    std::string_view situacao = "quitado";
    const std::int64_t dias_para_vencer = days_from(hoje, concessivo);
    if (!settled) {
      gozados = std::min(DIAS_POR_PERIODO, pool);
      pool -= gozados;
      if (fim >= hoje)
        situacao = "em_aquisicao";
      else if (gozados == DIAS_POR_PERIODO)
        situacao = "quitado";
      else if (hoje > concessivo)
        situacao = "vencido";
      else if (dias_para_vencer <= DIAS_ALERTA_FERIAS)
        situacao = "vencendo";
      else
        situacao = "a_gozar";
    }
    for (std::size_t u = 0; u < most_urgent; ++u)
      if (URGENCIA[u] == situacao) most_urgent = u;

    Json p = object_with_room(8);
    append(p, "aquisitivo_inicio", calendar::format(inicio));
    append(p, "aquisitivo_fim", fim_text);
    append(p, "concessivo_fim", calendar::format(concessivo));
    append(p, "dias_gozados", gozados);
    append(p, "saldo", DIAS_POR_PERIODO - gozados);
    append(p, "situacao", std::string(situacao));
    append(p, "dias_para_vencer", dias_para_vencer);
    if (settled) append(p, "anterior", true);
    periods.push_back(std::move(p));
  }

  Json out = object_with_room(5);
  append(out, "employee_id", e.id);
  append(out, "sem_admissao", false);
  append(out, "periodos", std::move(periods));
  // Hired after today: no period has begun, so the first one is still to be acquired.
  append(out, "situacao", std::string(most_urgent < URGENCIA.size() ? URGENCIA[most_urgent] : "em_aquisicao"));
  append(out, "quitado_ate", cutoff);
  return out;
}

}  // namespace

calendar::Date _mais_anos(calendar::Date d, int anos) {
  d.year += anos;
  if (d.month == 2 && d.day == 29 && !calendar::is_leap(d.year)) d.day = 28;
  return d;
}

Json periodos(db::Connection& c, const std::vector<Employee>& employees, calendar::Date hoje) {
  const auto pools = vacation_pools(c);
  Json out = Json::array();
  for (const Employee& e : employees) {
    // Only CLT staff in force: freelancers earn no vacation, and a termination date of any
    // kind, past or future, settles the vacation in the termination amounts.
    if (e.contract != "CLT" || !e.active || !e.terminated_on.empty()) continue;
    if (e.hired_on.empty()) {
      out.push_back(without_hire_date(e.id));
      continue;
    }
    auto pool = pools.find(e.key);
    out.push_back(employee_periods(e, pool == pools.end() ? 0 : pool->second, hoje));
  }
  return out;
}

Json periodos(db::Connection& c, const Json& employees, calendar::Date hoje) {
  return periodos(c, employees_of(employees), hoje);
}

}  // namespace gestao
