// The management block of the GET chain: the panel's reports and the employee sheet. The block
// fixes the month and the payroll book first, then tries its own routes; the reports themselves
// are the management module's, the sheet's history is composed here.
#include <algorithm>
#include <string>

#include "common/clock.h"
#include "common/errors.h"
#include "gestao/gestao.h"
#include "payroll/data_access.h"
#include "payroll/month_support.h"
#include "payroll/rows.h"
#include "payroll/validation.h"
#include "server/backups.h"
#include "server/http/get_views.h"
#include "server/names.h"

namespace web {

namespace {

constexpr std::string_view GESTAO = "/api/gestao/";
constexpr std::string_view FICHA = "/api/funcionario/ficha";

/// Months of the evolution series: 12 unless asked, held within 3 to 24.
constexpr std::int64_t EVOLUTION_DEFAULT = 12;
constexpr std::int64_t EVOLUTION_MIN = 3;
constexpr std::int64_t EVOLUTION_MAX = 24;

/// Months of an employee's history on the sheet, ending with the chosen month.
constexpr std::int64_t HISTORY_MONTHS = 12;

Json with_items(Json list) {
  Json out = Json::object();
  out["items"] = std::move(list);
  return out;
}

/// What every route of the block shares: the checked month, today and one book.
struct Block {
  std::string month;
  calendar::Date today;
  Payroll pr;
};

Json painel(const Block& b) {
  const Json state = b.pr.get_state(b.month);
  Json out = Json::object();
  out["origens"] = gestao::origens(b.pr, state);
  out["pendencias"] = gestao::pendencias(b.pr, state);
  out["comparativo"] = gestao::comparativo(b.pr, b.month);
  return out;
}

Json evolucao(const Block& b, const Query& query) {
  std::int64_t n = whole_number(first(query, "n").value_or("12")).value_or(EVOLUTION_DEFAULT);
  return gestao::evolucao(b.pr, b.month, std::clamp(n, EVOLUTION_MIN, EVOLUTION_MAX));
}

/// One history line of the employee in one month's state, or null when the employee has no
/// totals there. Credits are the totals under credit rubrics; the rest of the net is debits.
Json history_line(const Block& b, const std::string& month, const Json& state, std::int64_t eid) {
  const gestao::MonthSummary summary = gestao::resumo(b.pr, state);
  const auto net = summary.pessoa(eid);
  if (!net) return nullptr;
  std::int64_t credits = 0;
  for (const Json& total : json_util::get(state, "entries")) {
    if (payroll::row_int(total, "employee_id") != eid) continue;
    if (payroll::is_credit(b.pr.kinds, std::string(payroll::row_text(total, "rubric"))))
      credits += payroll::row_int(total, "cents");
  }
  Json line = payroll::object_with_room(5);
  payroll::append(line, "month", month);
  payroll::append(line, "credits", credits);
  payroll::append(line, "debits", credits - *net);
  payroll::append(line, "net", *net);
  payroll::append(line, "fechada", json_util::truthy(json_util::get(state, "closed")));
  return line;
}

// The twelve months are walked here rather than through the evolution series, which reads the
// same states: each month's state is read once, and a month the series would mark empty (no
// totals, not closed) has no line for anyone anyway.
Json ficha(const Block& b, const Query& query) {
  const auto eid = whole_number(first(query, "employee_id").value_or("0"));
  if (!eid) throw HttpError(400, "Funcionário inválido.");

  const std::string oldest = payroll::next_month(b.month, -(HISTORY_MONTHS - 1));
  Json historico = Json::array();
  Json state;
  for (std::int64_t i = 0; i < HISTORY_MONTHS; ++i) {
    const std::string month = payroll::next_month(oldest, i);
    state = b.pr.get_state(month);
    Json line = history_line(b, month, state, *eid);
    if (!line.is_null()) historico.push_back(std::move(line));
  }
  // The last state read is the chosen month's.
  Json sheet = payroll::object_with_room(5);
  payroll::append(sheet, "historico", std::move(historico));
  server::database([&](db::Connection& c) {
    Json periodos = nullptr;
    for (Json& p : gestao::periodos(c, json_util::get(state, "employees"), b.today)) {
      if (payroll::row_int(p, "employee_id") == *eid) {
        periodos = std::move(p);
        break;
      }
    }
    payroll::append(sheet, "periodos", std::move(periodos));
    payroll::append(sheet, "ferias",
                    c.rows("SELECT id, employee_id, inicio, fim, competencia, bruto_cents, desc_cents, obs, criado, "
                           "ativo FROM ferias WHERE employee_id=? AND ativo=1 ORDER BY inicio DESC, id DESC",
                           {*eid}));
    payroll::append(sheet, "ausencias",
                    c.rows("SELECT id, employee_id, kind, start_date, end_date, note, created_at FROM absences "
                           "WHERE employee_id=? ORDER BY start_date DESC, id DESC",
                           {*eid}));
  });
  Json planos = Json::array();
  for (Json& plan : b.pr.plans()) {
    if (payroll::row_int(plan, "employee_id") == *eid) planos.push_back(std::move(plan));
  }
  payroll::append(sheet, "planos", std::move(planos));
  return sheet;
}

}  // namespace

bool is_management_path(std::string_view path) { return path.starts_with(GESTAO) || path == FICHA; }

Json management_view(const std::string& path, const Query& query) {
  const auto now = wallclock::now();
  Block b{server::validate_month(first(query, "month").value_or(wallclock::format_local(now, "%Y-%m"))),
          wallclock::date_of_wall(wallclock::local_wall(now)), server::payroll()};

  if (path == "/api/gestao/lembretes") {
    return server::database([&](db::Connection& c) {
      const Json state = b.pr.get_state(b.month);
      return with_items(gestao::lembretes(b.pr, c, state, server::ultimo_backup_data(), b.today));
    });
  }
  if (path == "/api/gestao/calendario") {
    return server::database(
        [&](db::Connection& c) { return gestao::calendario(b.pr, c, b.pr.get_state(b.month), b.today); });
  }
  if (path == "/api/gestao/periodos") {
    return server::database([&](db::Connection& c) {
      const Json state = b.pr.get_state(b.month);
      return with_items(gestao::periodos(c, json_util::get(state, "employees"), b.today));
    });
  }
  if (path == "/api/gestao/painel") return painel(b);
  if (path == "/api/gestao/evolucao") return evolucao(b, query);
  if (path == FICHA) return ficha(b, query);
  throw HttpError(404, "Rota não encontrada.");
}

}  // namespace web
