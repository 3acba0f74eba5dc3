// Month preparation: the month's recurring items are created once, and every open item of the
// month is posted or held by its employee's status.
#include <fmt/format.h>

#include "payroll/month_support.h"
#include "payroll/payroll.h"
#include "payroll/validation.h"

// Creates the month's items from its recurring plans and settles whether each open item is posted
// or held. Control runs from the public entry, which normalises the month and opens one write,
// into a pass that inserts missing items first and reads them back afterwards, so new items get
// their state in the same run. An employee's status comes from their own row merged with their
// active termination, together with their absences and the month's limits. A closed month is left
// untouched, and a repeat run with nothing new changes no item.
Json Payroll::_aviso(Connection& c, std::int64_t eid) const {
  auto row = c.row(
      "SELECT tipo AS deslig_tipo,aviso_inicio,aviso_fim,data AS deslig_data FROM desligamentos WHERE employee_id=? "
      "AND ativo=1",
      {eid});
  return row ? std::move(*row) : Json::object();
}

std::int64_t Payroll::_prepare(Connection& c, std::string_view m) const {
  // A closed month reports zero changes, so its items stay as they were when it was closed.
  if (c.int_value("SELECT 1 FROM month_closures WHERE competence=?", {m})) return 0;
  const std::string now = payroll::stamp();
  std::int64_t count = 0;

  // An empty end_month or cancelled_from means no limit. The end month still counts, but the
  // cancellation month does not: a plan cancelled from this very month gets no item.
  auto plans = c.rows(
      "SELECT * FROM plans WHERE start_month<=? AND (end_month='' OR end_month>=?) AND (cancelled_from='' OR "
      "cancelled_from>?)",
      {m, m, m});
  for (const Json& plan : plans) {
    if (payroll::row_text(plan, "kind") != "recurring") continue;
    // An item that already exists is ignored rather than replaced, so it keeps its amount even if
    // the plan's has changed since.
    count += c.run(
        "INSERT OR IGNORE INTO scheduled_items(plan_id,competence,cents,updated_at,comp_original) VALUES(?,?,?,?,?)",
        {payroll::row_int(plan, "id"), m, payroll::row_int(plan, "amount_cents"), now, m});
  }

  const Json absences = Json(c.rows("SELECT * FROM absences"));
  const payroll::AbsencesByEmployee by_employee(absences);
  // The whole list is read before the first update.
  auto items = c.rows(
      "SELECT i.*,p.employee_id FROM scheduled_items i JOIN plans p ON p.id=i.plan_id WHERE i.competence=? AND "
      "i.state NOT IN ('cancelled','released')",
      {m});
  auto [first, last] = payroll::boundaries(m);
  std::unordered_map<std::int64_t, std::string_view> status_of;  // one employee and termination read each
  for (const Json& item : items) {
    std::int64_t eid = payroll::row_int(item, "employee_id");
    auto known = status_of.find(eid);
    if (known == status_of.end()) {
      Json e = employee(c, eid);
      Json termination = _aviso(c, eid);
      // The termination's columns are laid over the employee's; with no active termination the
      // object is empty and nothing is added.
      for (auto& [key, value] : termination.items()) e[key] = value;
      known = status_of.emplace(eid, payroll::status_in(payroll::status_employee(e), by_employee.of(eid), first, last))
                  .first;
    }
    const bool pays = known->second == "active" || known->second == "notice";
    const std::string_view state = pays ? "posted" : "held";
    const std::string_view reason = pays ? std::string_view() : payroll::label_of(payroll::STATUSES, known->second);
    // Skipping unchanged items preserves their updated_at and keeps the count, and so the log, to
    // real changes.
    if (payroll::row_text(item, "state") == state && payroll::row_text(item, "reason") == reason) continue;
    c.run("UPDATE scheduled_items SET state=?,reason=?,updated_at=? WHERE id=?",
          {state, reason, now, payroll::row_int(item, "id")});
    ++count;
  }
  return count;
}

Json Payroll::prepare(const Json& m) const {
  const std::string month = payroll::month(m);
  std::int64_t changed = write([&](Connection& c) {
    std::int64_t count = _prepare(c, month);
    if (count != 0)
      log(c, "Programações atualizadas", fmt::format("{} | {} alterações; sem duplicidade", month, count));
    return count;
  });
  return Json{{"ok", true}, {"changed", changed}};
}
