// Read views of stored records: access status, error log, month report, a freelancer's calendar,
// the month's purchase items, the latest audit rows and, for the page, one person's part of the
// month state. Documents built elsewhere pass through unchanged; the two small views built here
// read through one unit of work each.
#include <string>

#include "acesso/status.h"
#include "common/clock.h"
#include "common/errors.h"
#include "server/http/get_views.h"
#include "server/names.h"
#include "server/settings.h"
#include "store/data_access.h"

namespace web {

namespace {

/// The rubric under which the purchases import books its values.
constexpr std::string_view PURCHASES = "comp_merc";

/// How many audit rows the interface shows.
constexpr int AUDITS_SHOWN = 70;

}  // namespace

Json access_status_view(const std::optional<std::string>& cookie_header) {
  std::optional<std::string_view> cookie;
  if (cookie_header) cookie = *cookie_header;
  return server::database([&](db::Connection& c) { return acesso::status(c, cookie); });
}

Json error_log_view() {
  const acesso::Erros log = server::erros();
  Json view = Json::object();
  view["items"] = log.listar(100);
  view["pendentes"] = log.pendentes().size();
  return view;
}

Json report_view(const Query& query) { return server::payroll().report(first(query, "month").value_or("")); }

Json freelance_view(const Query& query) {
  auto id = whole_number(first(query, "employee_id").value_or("0"));
  if (!id) throw ValidationError("Funcionarios: identificador invalido.");
  return server::payroll().calendar(*id, first(query, "month").value_or(""));
}

Json purchase_items_view(const Query& query) {
  const std::string month = server::validate_month(first(query, "month").value_or(""));
  return server::database([&](db::Connection& c) {
    // NOCASE folds only A to Z, as the listing wants: names differing only there sort together.
    Json items = Json(c.rows(
        "SELECT i.employee_id, e.reg, e.full_name, i.data, i.baixa, i.origem, i.historico, i.cents, "
        "i.nome_planilha, i.arquivo, i.linha, i.importado_em "
        "FROM compras_itens i JOIN employees e ON e.id = i.employee_id "
        "WHERE i.competence=? AND i.rubric=? "
        "ORDER BY e.full_name COLLATE NOCASE, i.data, i.id",
        {month, PURCHASES}));
    Json booked = Json::object();
    auto stmt = c.query("SELECT employee_id, cents FROM entries WHERE competence=? AND rubric=? ORDER BY employee_id",
                        {month, PURCHASES});
    while (stmt.executeStep()) {
      booked[std::to_string(stmt.getColumn(0).getInt64())] = stmt.getColumn(1).getInt64();
    }
    Json view = Json::object();
    view["items"] = std::move(items);
    view["lancado"] = std::move(booked);
    return view;
  });
}

Json person_state_view(const Query& query) {
  auto id = whole_number(first(query, "employee_id").value_or("0"));
  if (!id || *id <= 0) throw ValidationError("Funcionário inválido.");
  auto month = first(query, "month").value_or(wallclock::format_local(wallclock::now(), "%Y-%m"));
  return server::payroll().person_state(Json(month), *id);
}

Json audits_view() {
  return server::database([](db::Connection& c) {
    Json view = Json::object();
    view["items"] = c.rows("SELECT id, created_at, action, detail FROM audits ORDER BY id DESC LIMIT ?", {AUDITS_SHOWN});
    return view;
  });
}

}  // namespace web
