// A column of hand-typed values (one rubric, one month) saved as a whole or not at all.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/errors.h"
#include "payroll/constants.h"
#include "payroll/payroll.h"
#include "payroll/rows.h"
#include "payroll/validation.h"

namespace {

/// The most lines one request may carry, bounded before any database work.
constexpr std::size_t MAX_LINES = 5000;

struct ManualLine {
  std::int64_t employee_id;
  std::int64_t cents;
};

/// Every line checked, in list order, before the lock is taken.
std::vector<ManualLine> validated_lines(const Json& items) {
  if (!items.is_array() || items.size() > MAX_LINES) throw ValidationError("Lista inválida.");
  std::vector<ManualLine> lines;
  lines.reserve(items.size());
  std::unordered_set<std::int64_t> seen;
  for (const Json& item : items) {
    if (!item.is_object()) throw ValidationError("Lançamento inválido.");
    std::int64_t eid = payroll::integer(json_util::get(item, "employee_id"), "Funcionário");
    std::int64_t cents = payroll::cents(json_util::get(item, "cents"));
    if (!seen.insert(eid).second) throw ValidationError("Funcionário duplicado no lote.");
    lines.push_back({eid, cents});
  }
  return lines;
}

}  // namespace

Json Payroll::save_manual(const Json& p) const {
  std::string m = payroll::month(json_util::get(p, "month"));
  const Json& rubric_value = json_util::get(p, "rubric");
  if (!rubric_value.is_string() || !kinds.contains(rubric_value.get<std::string>()) ||
      payroll::is_internal_rubric(rubric_value.get_ref<const std::string&>()))
    throw ValidationError("Rubrica não aceita lançamento manual.");
  const std::string& rubric = rubric_value.get_ref<const std::string&>();
  std::vector<ManualLine> lines = validated_lines(json_util::get(p, "items"));

  write([&](Connection& c) {
    assert_open(c, m);
    std::string now = payroll::stamp();
    for (const ManualLine& line : lines) {
      Json e = employee(c, line.employee_id);
      // Freelancers are paid through their day calendar, never through a typed salary.
      if (rubric == "salary" && payroll::row_text(e, "contract") == "FREELANCER")
        throw Conflict("Use o calendário para lançar diárias de freelancer.");
      if (line.cents == 0) {
        c.run("DELETE FROM entries WHERE employee_id=? AND competence=? AND rubric=?", {line.employee_id, m, rubric});
      } else {
        c.run(
            "INSERT INTO entries(employee_id,competence,rubric,cents,source,updated_at) VALUES(?,?,?,?,?,?) "
            "ON CONFLICT(employee_id,competence,rubric) DO UPDATE SET cents=excluded.cents,source=excluded.source,"
            "updated_at=excluded.updated_at",
            {line.employee_id, m, rubric, line.cents, "manual", now});
      }
    }
    if (!lines.empty())
      log(c, "Lançamentos manuais",
          fmt::format("{} | {} | {} alterações; programados preservados", m, rubric, lines.size()));
  });
  return Json{{"ok", true}, {"updated", lines.size()}};
}
