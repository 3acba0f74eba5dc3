// Vacation records of CLT employees (period, payment month, typed gross pay and deductions) and
// the date up to which vacations taken before the system was used are settled. The monthly
// adjustments are derived from the active records whenever a month is read, never stored.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/calendar.h"
#include "common/errors.h"
#include "payroll/payroll.h"
#include "payroll/request_fields.h"
#include "payroll/rows.h"
#include "payroll/validation.h"

namespace {

constexpr std::int64_t MIN_DAYS = 5;
constexpr std::int64_t MAX_DAYS = 30;

/// Every month from `from` through `to` must be open; the first closed one, ascending, stops
/// the walk. The walk steps to the month after each month it checks, so a span ending in the
/// last allowed month is refused as a month outside the allowed years.
void require_span_open(const Payroll& book, db::Connection& c, std::string m, std::string_view to) {
  while (m <= to) {
    book.assert_open(c, m);
    m = payroll::next_month(m);
  }
}

/// The months a record touches: from its payment month (never after its start month) through
/// the month of its last day.
void require_record_open(const Payroll& book, db::Connection& c, const Json& f) {
  std::string start(payroll::row_text(f, "inicio").substr(0, 7));
  std::string paid(payroll::row_text(f, "competencia"));
  require_span_open(book, c, std::min(paid, start), payroll::row_text(f, "fim").substr(0, 7));
}

/// The active vacation record `id`; a cancelled or unknown one is not found.
Json active_record(db::Connection& c, std::int64_t id) {
  auto row = c.row("SELECT * FROM ferias WHERE id=? AND ativo=1", {id});
  if (!row) throw ValidationError("Férias não encontradas.");
  return std::move(*row);
}

}  // namespace

Json Payroll::registrar_ferias(const Json& p) const {
  const std::int64_t eid = payroll::integer(json_util::get(p, "employee_id"), "Funcionário");
  const std::string inicio = payroll::date(json_util::get(p, "inicio"));
  const std::string fim = payroll::date(json_util::get(p, "fim"));
  const std::string obs = payroll::remark(p, "obs");
  if (fim < inicio) throw ValidationError("O fim das férias deve ser igual ou posterior ao início.");
  const std::int64_t dias = calendar::days_between(inicio, fim) + 1;
  if (dias > MAX_DAYS) throw ValidationError("Período de férias acima de 30 dias: divida em períodos (ex.: 15 + 15).");
  if (dias < MIN_DAYS) throw ValidationError("Período de férias abaixo de 5 dias: confira as datas.");
  const std::string start_month = inicio.substr(0, 7);
  // An empty payment month (null, 0, "" and the like) means the start month.
  const Json& given = json_util::get(p, "competencia");
  const std::string paid = payroll::month(json_util::truthy(given) ? given : Json(start_month));
  if (paid > start_month || paid < payroll::next_month(start_month, -1))
    throw ValidationError("A competência de pagamento deve ser a do início das férias ou a anterior.");

  const std::int64_t id = write([&](Connection& c) {
    const Json e = employee(c, eid);
    if (payroll::row_text(e, "contract") != "CLT") throw ValidationError("Férias são só para funcionários CLT.");
    const std::string_view hired_on = payroll::row_text(e, "hired_on");
    if (!hired_on.empty() && inicio < hired_on) throw ValidationError("Férias antes do início do contrato.");
    if (c.int_value("SELECT 1 FROM ferias WHERE employee_id=? AND ativo=1 AND inicio<=? AND fim>=?", {eid, fim, inicio}))
      throw Conflict("Já existem férias registradas que se sobrepõem a este período.");
    require_span_open(*this, c, std::min(paid, start_month), fim.substr(0, 7));

    c.run("INSERT INTO ferias(employee_id,inicio,fim,competencia,obs,criado) VALUES(?,?,?,?,?,?)",
          {eid, inicio, fim, paid, obs, payroll::stamp()});
    const std::int64_t new_id = c.last_insert_id();
    log(c, "Férias registradas",
        fmt::format("{} | {} a {} ({} dias) | pagamento {} | valores pendentes", payroll::row_text(e, "reg"), inicio,
                    fim, dias, paid));
    return new_id;
  });
  return Json{{"ok", true}, {"ferias_id", id}, {"competencia", paid}};
}

Json Payroll::salvar_ferias(const Json& p) const {
  const std::int64_t id = payroll::integer(json_util::get(p, "ferias_id"), "Férias");
  // Keys left out are zero or empty: a save replaces every stored value.
  const std::int64_t bruto = payroll::amount(p, "bruto_cents");
  const std::int64_t desc = payroll::amount(p, "desc_cents");
  const std::string obs = payroll::remark(p, "obs");

  write([&](Connection& c) {
    const Json f = active_record(c, id);
    // Only the payment month carries the amounts; later months of the period may be closed.
    assert_open(c, payroll::row_text(f, "competencia"));
    if (desc > bruto) throw ValidationError("Os descontos das férias não podem ser maiores que o valor bruto.");
    c.run("UPDATE ferias SET bruto_cents=?,desc_cents=?,obs=? WHERE id=?", {bruto, desc, obs, id});
    const Json e = employee(c, json_util::get(f, "employee_id"));
    log(c, "Valores de férias lançados",
        fmt::format("{} | {} a {} | bruto {} | descontos {} centavos", payroll::row_text(e, "reg"),
                    payroll::row_text(f, "inicio"), payroll::row_text(f, "fim"), bruto, desc));
  });
  return Json{{"ok", true}};
}

Json Payroll::cancelar_ferias(const Json& p) const {
  const std::int64_t id = payroll::integer(json_util::get(p, "ferias_id"), "Férias");
  write([&](Connection& c) {
    const Json f = active_record(c, id);
    // Every month whose adjustments the record moved must be open to undo them.
    require_record_open(*this, c, f);
    c.run("UPDATE ferias SET ativo=0 WHERE id=?", {id});
    const Json e = employee(c, json_util::get(f, "employee_id"));
    log(c, "Férias canceladas",
        fmt::format("{} | {} a {} | correção; ajustes desfeitos", payroll::row_text(e, "reg"),
                    payroll::row_text(f, "inicio"), payroll::row_text(f, "fim")));
  });
  return Json{{"ok", true}};
}

Json Payroll::ferias_anteriores(const Json& p) const {
  const std::int64_t eid = payroll::integer(json_util::get(p, "employee_id"), "Funcionário");
  const std::string quitado_ate = payroll::date(json_util::get(p, "quitado_ate"), true);
  write([&](Connection& c) {
    const Json e = employee(c, eid);
    c.run("UPDATE employees SET ferias_quitado_ate=?,updated_at=? WHERE id=?", {quitado_ate, payroll::stamp(), eid});
    log(c, "Férias anteriores informadas",
        fmt::format("{} | períodos até {} em dia", payroll::row_text(e, "reg"),
                    quitado_ate.empty() ? std::string_view("(nenhum)") : std::string_view(quitado_ate)));
  });
  return Json{{"ok", true}};
}
