// Read models of plans: the detail of one installment advance (schedule, balance and the history
// of its operations) and the list of every plan. Both read on a connection of their own, without
// the lock.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/errors.h"
#include "payroll/advances.h"
#include "payroll/constants.h"
#include "payroll/month_support.h"
#include "payroll/payroll.h"
#include "payroll/rows.h"
#include "payroll/validation.h"

namespace {

using payroll::append;
using payroll::object_with_room;
using payroll::row_int;
using payroll::row_text;

/// The advance id as the query gives it: a text of ASCII digits only becomes the number it
/// spells ("007" is 7); anything else goes on unchanged for the identifier check to refuse,
/// a number too large for 64 bits included.
Json identifier(const Json& pid) {
  if (!pid.is_string()) return pid;
  const std::string& s = pid.get_ref<const std::string&>();
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) return pid;
  constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (char ch : s) {
    const std::int64_t digit = ch - '0';
    if (value > (MAX - digit) / 10) return pid;
    value = value * 10 + digit;
  }
  return value;
}

/// A stored schedule (JSON text) read back as its list.
Json stored_schedule(const Json& row, std::string_view key) { return Json::parse(row_text(row, key)); }

constexpr std::string_view EMPLOYEE_FIELDS[] = {"id", "reg", "full_name", "short_name", "sector", "job_title"};

// The operations are counted once, grouped, rather than by a scan of them for every plan
// (vale_operacoes has no index on plan_id); the items are reached through their unique key.
std::string plan_summaries(std::string_view where) {
  return "SELECT p.*,e.reg,e.short_name,e.sector,e.job_title,COALESCE(o.n,0) AS operacoes,(SELECT "
         "MAX(competence) FROM scheduled_items i WHERE i.plan_id=p.id AND i.state!='cancelled') AS ultima FROM "
         "plans p JOIN employees e ON e.id=p.employee_id LEFT JOIN (SELECT plan_id,COUNT(*) AS n FROM "
         "vale_operacoes GROUP BY plan_id) o ON o.plan_id=p.id " +
         std::string(where) + "ORDER BY p.id DESC";
}

}  // namespace

Json Payroll::vale(const Json& pid) const {
  const std::int64_t id = payroll::integer(identifier(pid), "Vale");
  return db(false, [&](Connection& c) {
    auto plan = c.row("SELECT * FROM plans WHERE id=?", {id});
    if (!plan || row_text(*plan, "kind") != "installment") throw ValidationError("Vale não encontrado.");
    const Json e = employee(c, json_util::get(*plan, "employee_id"));
    Json person = object_with_room(std::size(EMPLOYEE_FIELDS));
    for (std::string_view key : EMPLOYEE_FIELDS) append(person, std::string(key), json_util::get(e, key));

    auto salary = c.row(
        "SELECT cents,competence FROM entries WHERE employee_id=? AND rubric='salary' ORDER BY competence DESC "
        "LIMIT 1",
        {row_int(e, "id")});

    Json operations = Json::array();
    for (Json& row : c.rows("SELECT * FROM vale_operacoes WHERE plan_id=? ORDER BY id", {id}, 1)) {
      row["antes"] = stored_schedule(row, "antes");
      row["depois"] = stored_schedule(row, "depois");
      append(row, "tipo_label", std::string(payroll::label_of(payroll::TIPOS_OPERACAO, row_text(row, "tipo"))));
      operations.push_back(std::move(row));
    }

    Json schedule = _cronograma(c, id);
    std::int64_t balance = 0;
    for (const Json& item : schedule)
      if (!json_util::is_true(json_util::get(item, "paga"))) balance += row_int(item, "cents");

    Json view = object_with_room(8);
    append(view, "plan", std::move(*plan));
    append(view, "numero", payroll::advance_number(id));
    append(view, "employee", std::move(person));
    append(view, "salario_ref_cents", salary ? row_int(*salary, "cents") : 0);
    append(view, "salario_ref_comp", salary ? std::string(row_text(*salary, "competence")) : std::string());
    append(view, "cronograma", std::move(schedule));
    append(view, "saldo_cents", balance);
    append(view, "operacoes", std::move(operations));
    return view;
  });
}

Json Payroll::plans() const {
  return db(false, [&](Connection& c) {
    Json list = Json::array();
    for (Json& row : c.rows(plan_summaries(""))) list.push_back(std::move(row));
    return list;
  });
}

Json Payroll::plans(Connection& c, std::int64_t employee_id) const {
  Json list = Json::array();
  for (Json& row : c.rows(plan_summaries("WHERE p.employee_id=? "), {employee_id})) list.push_back(std::move(row));
  return list;
}
