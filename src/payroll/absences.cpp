// Absences (INSS leave and vacation periods): registered and removed, never edited.
#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "common/errors.h"
#include "common/json_text.h"
#include "payroll/constants.h"
#include "payroll/payroll.h"
#include "payroll/rows.h"
#include "payroll/validation.h"

namespace {

/// The last day a date may have: where an absence without end is compared, it ends here.
constexpr std::string_view OPEN_END = "2199-12-31";

}  // namespace

// The request's fields are checked before write is entered; only the overlap test needs the stored
// absences.
Json Payroll::add_absence(const Json& p) const {
  std::int64_t eid = payroll::integer(json_util::get(p, "employee_id"), "Funcionário");
  std::string start = payroll::date(json_util::get(p, "start_date"));
  // The `true` lets the end date be empty, which is stored as '' and means an absence still open.
  std::string end = payroll::date(json_util::get(p, "end_date"), true);
  const Json& kind_value = json_util::get(p, "kind");
  if (!kind_value.is_string() || (kind_value != "inss" && kind_value != "vacation"))
    throw ValidationError("Tipo de afastamento inválido.");
  std::string kind = kind_value.get<std::string>();
  // Dates are YYYY-MM-DD text, so comparing strings compares days. An equal start and end is a
  // one-day absence.
  if (!end.empty() && end < start) throw ValidationError("A data final deve ser igual ou posterior à inicial.");
  std::string note = payroll::text(json_util::has(p, "note") ? p["note"] : Json(""), "Observação", 250, true);

  // Both ends of a period are inclusive in the overlap test: against a stored absence from
  // 2024-03-10 to 2024-03-20, a new one starting on 2024-03-20 conflicts and one starting on
  // 2024-03-21 does not. A stored open absence conflicts with any new period that ends on or after
  // its start.
  return write([&](Connection& c) {
    Json e = employee(c, eid);
    // Any kind overlaps any kind: an employee is never on leave and on vacation at once.
    if (c.int_value("SELECT 1 FROM absences WHERE employee_id=? AND start_date<=? AND (end_date='' OR end_date>=?)",
                    {eid, end.empty() ? OPEN_END : std::string_view(end), start}))
      throw Conflict("Já existe afastamento sobreposto a esse período.");
    c.run("INSERT INTO absences(employee_id,kind,start_date,end_date,note,created_at) VALUES(?,?,?,?,?,?)",
          {eid, kind, start, end, note, payroll::stamp()});
    log(c, "Afastamento registrado",
        fmt::format("{} | {} | {} a {}", payroll::row_text(e, "reg"), payroll::label_of(payroll::STATUSES, kind), start,
                    end.empty() ? std::string_view("sem retorno definido") : std::string_view(end)));
    return Json{{"ok", true}};
  });
}

Json Payroll::remove_absence(const Json& p) const {
  return write([&](Connection& c) {
    std::int64_t id = payroll::integer(json_util::get(p, "absence_id"), "Afastamento");
    // The row is read before it is deleted because the log entry below needs its employee and
    // start date.
    auto row = c.row("SELECT * FROM absences WHERE id=?", {id});
    if (!row) throw ValidationError("Afastamento não localizado.");
    c.run("DELETE FROM absences WHERE id=?", {id});
    log(c, "Afastamento corrigido",
        fmt::format("ID {} | funcionário {} | {}", id, json_text::dumps((*row)["employee_id"]),
                    payroll::row_text(*row, "start_date")));
    return Json{{"ok", true}};
  });
}
