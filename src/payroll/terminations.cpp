// Terminations (kind, worked notice, date) and the amounts typed in for their month. Nothing
// legal is computed: dates and amounts are recorded and checked for consistency.
#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "common/calendar.h"
#include "common/errors.h"
#include "payroll/constants.h"
#include "payroll/payroll.h"
#include "payroll/request_fields.h"
#include "payroll/rows.h"
#include "payroll/validation.h"

namespace {

/// The longest worked notice, in days between its first and last day.
constexpr std::int64_t MAX_NOTICE_DAYS = 120;

/// The month a termination falls in, whose state pays its amounts.
std::string termination_month(std::string_view date) { return std::string(date.substr(0, 7)); }

/// The employee's termination in force, if any.
std::optional<Json> active_termination(db::Connection& c, std::int64_t eid) {
  // Cancelled terminations stay in the table with ativo=0, so without this filter an old record
  // would block a new termination.
  return c.row("SELECT * FROM desligamentos WHERE employee_id=? AND ativo=1", {eid});
}

}  // namespace

// Checks the request's own fields first, then, inside one write, whatever depends on stored rows.
// The date ends up in two places, the termination record and the employee's terminated_on, which
// the status functions read; cancelar_desligamento has to undo both.
Json Payroll::desligar(const Json& p) const {
  const std::int64_t eid = payroll::integer(json_util::get(p, "employee_id"), "Funcionário");
  const std::string motivo = payroll::remark(p, "motivo");
  const Json& tipo_value = json_util::get(p, "tipo");
  // The type test must come first: get_ref on a value that is not a string throws a JSON error
  // instead of the validation message.
  if (!tipo_value.is_string() || !payroll::contains(payroll::TIPOS_DESLIG, tipo_value.get_ref<const std::string&>()))
    throw ValidationError("Escolha o tipo de desligamento.");
  const std::string tipo = tipo_value.get<std::string>();

  // The notice dates stay empty for every kind but the worked notice, and the code below tells the
  // two cases apart by that.
  std::string aviso_inicio, aviso_fim, data;
  if (tipo == "aviso_trabalhado") {
    aviso_inicio = payroll::date(json_util::get(p, "aviso_inicio"));
    aviso_fim = payroll::date(json_util::get(p, "aviso_fim"));
    if (aviso_fim < aviso_inicio) throw ValidationError("O fim do aviso deve ser igual ou posterior ao início.");
    if (calendar::days_between(aviso_inicio, aviso_fim) > MAX_NOTICE_DAYS)
      throw ValidationError("Aviso prévio acima de 120 dias: confira as datas.");
    // The contract ends with the notice, so a notice from 2024-05-20 to 2024-06-18 gives a
    // termination on 2024-06-18, and its amounts belong to 2024-06.
    data = aviso_fim;
  } else {
    data = payroll::date(json_util::get(p, "data"));
  }
  const std::string month = termination_month(data);

  write([&](Connection& c) {
    const Json e = employee(c, eid);
    // A worked notice is part of the contract: its first day, not its last, must follow the hiring.
    const std::string_view hired_on = payroll::row_text(e, "hired_on");
    const std::string& reference = aviso_inicio.empty() ? data : aviso_inicio;
    // An employee without a hiring date skips this check, since there is nothing to compare with.
    if (!hired_on.empty() && reference < hired_on) throw ValidationError("Data anterior ao início do contrato.");
    // Looked up in the same write as the insert below, which keeps an employee to one termination
    // in force.
    if (active_termination(c, eid))
      throw Conflict("Este funcionário já tem desligamento registrado. Cancele o atual para corrigir.");
    assert_open(c, month);

    // One stamp serves both rows, so the record's creation and the employee's update carry the
    // same time.
    const std::string now = payroll::stamp();
    c.run("INSERT INTO desligamentos(employee_id,tipo,aviso_inicio,aviso_fim,data,motivo,criado) VALUES(?,?,?,?,?,?,?)",
          {eid, tipo, aviso_inicio, aviso_fim, data, motivo, now});
    c.run("UPDATE employees SET terminated_on=?,updated_at=? WHERE id=?", {data, now, eid});
    const std::string_view reg = payroll::row_text(e, "reg");
    const std::string_view label = payroll::label_of(payroll::TIPOS_DESLIG, tipo);
    const std::string when = aviso_inicio.empty() ? fmt::format("data {}", data)
                                                  : fmt::format("aviso {} a {}", aviso_inicio, aviso_fim);
    log(c, "Desligamento registrado",
        fmt::format("{} | {} | {} | rescisão pendente na competência {}", reg, label, when, month));
  });
  return Json{{"ok", true}, {"competencia_rescisao", month}};
}

// Takes back what desligar wrote: the record is switched off rather than deleted, the month's
// amounts are removed and the employee's termination date is cleared.
Json Payroll::cancelar_desligamento(const Json& p) const {
  const std::int64_t eid = payroll::integer(json_util::get(p, "employee_id"), "Funcionário");
  write([&](Connection& c) {
    const Json e = employee(c, eid);
    const std::optional<Json> record = active_termination(c, eid);
    if (!record) throw ValidationError("Não há desligamento ativo para cancelar.");
    // The month comes from the stored record, not from the request, so the month checked as open
    // is the one whose amounts are deleted.
    const std::string month = termination_month(payroll::row_text(*record, "data"));
    assert_open(c, month);

    c.run("UPDATE desligamentos SET ativo=0 WHERE id=?", {payroll::row_int(*record, "id")});
    // The amounts belonged to this termination; a new one starts without them.
    c.run("DELETE FROM rescisoes WHERE employee_id=? AND competence=?", {eid, month});
    // The empty text means no date to the status functions, so the employee stops being dismissed.
    c.run("UPDATE employees SET terminated_on='',updated_at=? WHERE id=?", {payroll::stamp(), eid});
    const std::string_view tipo = payroll::row_text(*record, "tipo");
    // When the list gives no label for the stored type, the log shows the type itself.
    const std::string_view label = payroll::label_of(payroll::TIPOS_DESLIG, tipo);
    log(c, "Desligamento cancelado",
        fmt::format("{} | {} | correção; valores de rescisão da competência removidos", payroll::row_text(e, "reg"),
                    label.empty() ? tipo : label));
  });
  return Json{{"ok", true}};
}

// Stores the amounts typed in for a termination, one row per employee and month. They are accepted
// only for the month of the termination in force, the one desligar returns.
Json Payroll::salvar_rescisao(const Json& p) const {
  const std::string month = payroll::month(json_util::get(p, "month"));
  const std::int64_t eid = payroll::integer(json_util::get(p, "employee_id"), "Funcionário");
  // Keys left out are zero or empty: a save replaces every stored value.
  const std::int64_t verbas = payroll::amount(p, "verbas_cents");
  const std::int64_t fgts = payroll::amount(p, "fgts_cents");
  const std::string nota = payroll::remark(p, "nota");

  write([&](Connection& c) {
    assert_open(c, month);
    const Json e = employee(c, eid);
    const std::optional<Json> record = active_termination(c, eid);
    // The test for a missing record must stay on the left, as the right side dereferences it.
    if (!record || termination_month(payroll::row_text(*record, "data")) != month)
      throw Conflict("Este funcionário não tem rescisão nesta competência.");
    // The first save inserts and later ones overwrite the same row, so saving verbas alone after
    // verbas and FGTS sets the FGTS back to 0.
    c.run(
        "INSERT INTO rescisoes(employee_id,competence,verbas_cents,fgts_cents,nota,updated_at) VALUES(?,?,?,?,?,?) "
        "ON CONFLICT(employee_id,competence) DO UPDATE SET verbas_cents=excluded.verbas_cents,"
        "fgts_cents=excluded.fgts_cents,nota=excluded.nota,updated_at=excluded.updated_at",
        {eid, month, verbas, fgts, nota, payroll::stamp()});
    log(c, "Rescisão lançada",
        fmt::format("{} | {} | verbas {} | FGTS {} centavos", payroll::row_text(e, "reg"), month, verbas, fgts));
  });
  return Json{{"ok", true}};
}
