/*
 * Decides an employee's status for a month, and refuses days that may not be marked, from the
 * employee and absence rows alone. The two Payroll methods at the end build string views over
 * their JSON arguments and pass them to the free functions, so that JSON must stay unchanged until
 * those return. Dates are compared as text, which follows the calendar only while they are written
 * YYYY-MM-DD.
 */
#include "payroll/status.h"

#include <string>
#include <vector>

#include "common/errors.h"
#include "common/json.h"
#include "payroll/payroll.h"
#include "payroll/rows.h"
#include "payroll/validation.h"

namespace payroll {

std::string_view status_in(const StatusEmployee& e, std::span<const StatusAbsence> absences, std::string_view first,
                           std::string_view last) {
  // One day in the month is enough: a termination on 2024-05-20 makes all of May dismissed. Tested
  // first, it also hides the notice that led to it.
  if (!e.terminated_on.empty() && e.terminated_on <= last) return "dismissed";
  if (!e.hired_on.empty() && e.hired_on > last) return "not_started";
  if (!e.active) return "inactive";
  if (!e.aviso_inicio.empty() && e.aviso_inicio <= last) return "notice";
  bool any = false;
  for (const StatusAbsence& a : absences) {
    if (a.employee_id != e.id || a.start_date > last) continue;
    if (!a.end_date.empty() && a.end_date < first) continue;
    // Other kinds wait for the end of the loop, as a later row may still be inss, which wins
    // whatever the row order.
    if (a.kind == "inss") return "inss";
    any = true;
  }
  return any ? "vacation" : "active";
}

void check_work_day(const StatusEmployee& e, std::span<const StatusAbsence> absences, std::string_view d) {
  if (!e.active) throw Conflict("Cadastro inativo; reative antes de marcar dias.");
  // The termination day itself may still be marked, and so may the hiring day below.
  if (!e.terminated_on.empty() && d > e.terminated_on) throw Conflict("Não é possível marcar dias após o desligamento.");
  if (!e.hired_on.empty() && d < e.hired_on) throw Conflict("Dia anterior ao início do contrato.");
  for (const StatusAbsence& a : absences) {
    if (a.start_date <= d && (a.end_date.empty() || a.end_date >= d))
      throw Conflict("Há afastamento registrado nessa data. Confira o cadastro.");
  }
}

StatusEmployee status_employee(const Json& e) {
  StatusEmployee out;
  out.id = json_util::as_int64(json_util::get(e, "id")).value_or(0);
  const Json& active = json_util::get(e, "active");
  // Only a numeric zero is inactive; a missing or null value counts as active.
  out.active = !(active.is_number() && active.get<double>() == 0);
  out.hired_on = row_text(e, "hired_on");
  out.terminated_on = row_text(e, "terminated_on");
  out.aviso_inicio = row_text(e, "aviso_inicio");
  return out;
}

std::vector<StatusAbsence> status_absences(const Json& absences) {
  std::vector<StatusAbsence> out;
  if (!absences.is_array()) return out;
  out.reserve(absences.size());
  for (const Json& a : absences)
    out.push_back({json_util::as_int64(json_util::get(a, "employee_id")).value_or(0), row_text(a, "kind"),
                   row_text(a, "start_date"), row_text(a, "end_date")});
  return out;
}

}  // namespace payroll

std::string_view Payroll::status(const Json& e, const Json& absences, std::string_view m) {
  auto [first, last] = payroll::boundaries(m);
  return payroll::status_in(payroll::status_employee(e), payroll::status_absences(absences), first, last);
}

void Payroll::check_work_day(const Json& e, const Json& absences, std::string_view d) {
  payroll::check_work_day(payroll::status_employee(e), payroll::status_absences(absences), d);
}
