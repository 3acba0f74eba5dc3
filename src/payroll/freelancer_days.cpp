// A freelancer's worked days of one month, each at the price it was marked at, and the
// calendar the interface edits them from.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/errors.h"
#include "payroll/month_support.h"
#include "payroll/payroll.h"
#include "payroll/rows.h"
#include "payroll/status.h"
#include "payroll/validation.h"

namespace {

/// A month never has more days; the list is bounded before any element is read.
constexpr std::size_t MAX_DAYS = 31;

/// The days as YYYY-MM-DD texts in the order given, each distinct and inside month `m`.
std::vector<std::string> validated_days(const Json& value, const std::string& m) {
  // An empty array is valid and passes every test below; an object or null is refused.
  if (!value.is_array() || value.size() > MAX_DAYS) throw ValidationError("Lista de dias inválida.");
  std::vector<std::string> days;
  days.reserve(value.size());
  for (const Json& element : value) days.push_back(payroll::date(element));
  // Compared after rewriting: 05022024 and 2024-02-05 are the same day.
  std::unordered_set<std::string_view> seen;
  // The set holds views into the strings of days, so the vector must not change while it is in
  // use.
  for (const std::string& d : days)
    if (!seen.insert(d).second) throw ValidationError("Um dia não pode ser lançado duas vezes.");
  // With m as 2024-02 the prefix is 2024-02-, so 2024-02-29 passes and 2024-03-01 is refused.
  const std::string prefix = m + "-";
  for (const std::string& d : days)
    if (!d.starts_with(prefix)) throw ValidationError("Há dia de outra competência.");
  return days;
}

}  // namespace

// Replaces the employee's marked days of the month with the given list: stored days left out of it
// are deleted, and an empty list clears the month. All prices are settled and checked before the
// first row changes.
Json Payroll::save_days(const Json& p) const {
  const std::string m = payroll::month(json_util::get(p, "month"));
  const std::int64_t eid = payroll::integer(json_util::get(p, "employee_id"), "Funcionário");
  const std::vector<std::string> days = validated_days(json_util::get(p, "days"), m);
  const bool reprice = json_util::is_true(json_util::get(p, "reprice"));
  // Both ends are included by BETWEEN below, and YYYY-MM-DD texts sort in date order, so a text
  // comparison selects the month.
  const auto bounds = payroll::boundaries(m);
  const std::string& first = bounds.first;
  const std::string& last = bounds.second;

  const std::int64_t total = write([&](Connection& c) {
    // Tested inside the write, so that the month's state is read in the same scope that changes
    // its days.
    assert_open(c, m);
    const Json e = employee(c, eid);
    if (payroll::row_text(e, "contract") != "FREELANCER") throw ValidationError("Esse cadastro não é freelancer.");
    // Checked on every save, even one that prices nothing new: a freelancer has a rate.
    const std::int64_t rate = payroll::cents(json_util::get(e, "daily_cents"), true);

    // The old prices exist only in the rows deleted further down, so they must be read first.
    std::unordered_map<std::string, std::int64_t> stored;
    auto stmt = c.query("SELECT work_date,cents FROM free_days WHERE employee_id=? AND work_date BETWEEN ? AND ?",
                        {eid, first, last});
    while (stmt.executeStep()) stored.emplace(stmt.getColumn(0).getString(), stmt.getColumn(1).getInt64());

    // Days that stay marked were accepted once and are never judged again.
    const Json absences = Json(c.rows("SELECT * FROM absences WHERE employee_id=?", {eid}));
    const payroll::StatusEmployee who = payroll::status_employee(e);
    const std::vector<payroll::StatusAbsence> away = payroll::status_absences(absences);
    for (const std::string& d : days)
      if (!stored.contains(d)) payroll::check_work_day(who, away, d);

    std::vector<std::int64_t> prices;
    prices.reserve(days.size());
    std::int64_t sum = 0;
    for (const std::string& d : days) {
      auto kept = stored.find(d);
      // A day already stored keeps its price unless reprice is set; a new day takes the current
      // rate. With rate 15000 and the 5th stored at 12000, saving the 5th and 6th gives 12000 and
      // 15000, sum 27000; with reprice, 30000.
      prices.push_back(reprice || kept == stored.end() ? rate : kept->second);
      sum += prices.back();
    }
    // Called only for its check, the result being dropped: prices that are each acceptable can add
    // up to an amount that is not.
    payroll::cents(Json(sum));

    // Clearing the whole range first also removes unmarked days and lets kept days be inserted
    // again.
    c.run("DELETE FROM free_days WHERE employee_id=? AND work_date BETWEEN ? AND ?", {eid, first, last});
    for (std::size_t i = 0; i < days.size(); ++i)
      c.run("INSERT INTO free_days(employee_id,work_date,cents,updated_at) VALUES(?,?,?,?)",
            {eid, days[i], prices[i], payroll::stamp()});
    std::string detail =
        fmt::format("{} | {} | {} dia(s) | {} centavos", payroll::row_text(e, "reg"), m, days.size(), sum);
    if (reprice) detail += " | diária reaplicada por confirmação";
    log(c, "Calendário freelancer salvo", detail);
    return sum;
  });
  return Json{{"ok", true}, {"days", static_cast<std::int64_t>(days.size())}, {"total_cents", total}};
}

Json Payroll::calendar(const Json& eid, const Json& m) const {
  const std::string month = payroll::month(m);
  const auto bounds = payroll::boundaries(month);
  const std::string& first = bounds.first;
  const std::string& last = bounds.second;
  return db(false, [&](Connection& c) {
    Json e = employee(c, eid);
    if (payroll::row_text(e, "contract") != "FREELANCER")
      throw ValidationError("O calendário de diárias é exclusivo para freelancers.");
    // Read before e is moved into the document, since the queries below still need it.
    const std::int64_t id = payroll::row_int(e, "id");
    Json days = Json::array();
    std::int64_t total = 0;
    auto stmt = c.query(
        "SELECT work_date,cents FROM free_days WHERE employee_id=? AND work_date BETWEEN ? AND ? ORDER BY work_date",
        {id, first, last});
    while (stmt.executeStep()) {
      Json day = db::row_object(stmt);
      total += payroll::row_int(day, "cents");
      days.push_back(std::move(day));
    }
    // Covers the employee's whole record, not just this month.
    Json absences = Json(c.rows("SELECT * FROM absences WHERE employee_id=?", {id}));
    // The row's mere presence marks the month closed, so the query selects a constant.
    const bool closed = c.int_value("SELECT 1 FROM month_closures WHERE competence=?", {month}).has_value();

    Json doc = payroll::object_with_room(6);
    payroll::append(doc, "employee", std::move(e));
    payroll::append(doc, "month", month);
    payroll::append(doc, "days", std::move(days));
    payroll::append(doc, "absences", std::move(absences));
    payroll::append(doc, "total_cents", total);
    payroll::append(doc, "closed", closed);
    return doc;
  });
}
