// A column of hand-typed values (one rubric, one month) saved as a whole or not at all; and the
// same column saved only when each value it replaces is still the one the caller read.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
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

/// The origins an entry row may have; a checked line may give one back when it undoes a change.
constexpr std::array<std::string_view, 3> ENTRY_SOURCES = {"manual", "pdf", "compras"};

struct ManualLine {
  std::int64_t employee_id;
  std::int64_t cents;
  std::string source = "manual";
  // Checked lines only: the entry row the caller read (cents, source, updated_at), null for none.
  Json expected;
};

/// A checked line's `expected`: null, or the three members of an entry row that tell it apart.
bool valid_expectation(const Json& e) {
  if (e.is_null()) return true;
  return e.is_object() && json_util::is_integer(json_util::get(e, "cents")) &&
         json_util::get(e, "source").is_string() && json_util::get(e, "updated_at").is_string();
}

/// Every line checked, in list order, before the lock is taken. A checked line also carries what
/// it expects to replace, and may name the origin to store.
std::vector<ManualLine> validated_lines(const Json& items, bool checked) {
  if (!items.is_array() || items.size() > MAX_LINES) throw ValidationError("Lista inválida.");
  std::vector<ManualLine> lines;
  lines.reserve(items.size());
  std::unordered_set<std::int64_t> seen;
  for (const Json& item : items) {
    if (!item.is_object()) throw ValidationError("Lançamento inválido.");
    std::int64_t eid = payroll::integer(json_util::get(item, "employee_id"), "Funcionário");
    std::int64_t cents = payroll::cents(json_util::get(item, "cents"));
    ManualLine line{eid, cents, "manual", nullptr};
    if (checked) {
      if (!json_util::has(item, "expected") || !valid_expectation(json_util::get(item, "expected")))
        throw ValidationError("Lançamento inválido.");
      line.expected = json_util::get(item, "expected");
      if (json_util::has(item, "source")) {
        const Json& source = json_util::get(item, "source");
        if (!source.is_string() || std::find(ENTRY_SOURCES.begin(), ENTRY_SOURCES.end(),
                                             source.get_ref<const std::string&>()) == ENTRY_SOURCES.end())
          throw ValidationError("Lançamento inválido.");
        line.source = source.get<std::string>();
      }
    }
    if (!seen.insert(eid).second) throw ValidationError("Funcionário duplicado no lote.");
    lines.push_back(std::move(line));
  }
  return lines;
}

/// Whether the stored entry row (or null) is the one expected, member by member.
bool same_entry(const Json& stored, const Json& expected) {
  if (stored.is_null() || expected.is_null()) return stored.is_null() && expected.is_null();
  for (std::string_view key : {"cents", "source", "updated_at"})
    if (json_util::get(stored, key) != json_util::get(expected, key)) return false;
  return true;
}

/// The lines whose stored entry is no longer the one expected, each with the entry stored now
/// (null when there is none): {employee_id, atual}.
Json stale_lines(db::Connection& c, const std::string& m, const std::string& rubric,
                 const std::vector<ManualLine>& lines) {
  Json stale = Json::array();
  for (const ManualLine& line : lines) {
    std::optional<Json> row = c.row(
        "SELECT cents,source,updated_at FROM entries WHERE employee_id=? AND competence=? AND rubric=?",
        {line.employee_id, m, rubric});
    const Json now = row ? std::move(*row) : Json(nullptr);
    if (same_entry(now, line.expected)) continue;
    Json entry = Json::object();
    entry["employee_id"] = line.employee_id;
    entry["atual"] = now;
    stale.push_back(std::move(entry));
  }
  return stale;
}

/// Stores the lines in one write scope under the book's lock; returns the stamp written. Checked
/// lines are compared with what is stored first, under the same lock and transaction.
std::string save_lines(const Payroll& book, const Json& p, bool checked, std::size_t& count) {
  std::string m = payroll::month(json_util::get(p, "month"));
  const Json& rubric_value = json_util::get(p, "rubric");
  if (!rubric_value.is_string() || !book.kinds.contains(rubric_value.get<std::string>()) ||
      payroll::is_internal_rubric(rubric_value.get_ref<const std::string&>()))
    throw ValidationError("Rubrica não aceita lançamento manual.");
  const std::string& rubric = rubric_value.get_ref<const std::string&>();
  std::vector<ManualLine> lines = validated_lines(json_util::get(p, "items"), checked);
  count = lines.size();

  return book.write([&](db::Connection& c) {
    book.assert_open(c, m);
    if (checked) {
      Json stale = stale_lines(c, m, rubric, lines);
      if (!stale.empty())
        throw StaleValues("Valor alterado em outra janela ou programa depois que esta página o mostrou; nada foi gravado.",
                          std::make_shared<const Json>(std::move(stale)));
    }
    std::string now = payroll::stamp();
    for (const ManualLine& line : lines) {
      Json e = book.employee(c, line.employee_id);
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
            {line.employee_id, m, rubric, line.cents, line.source, now});
      }
    }
    if (!lines.empty())
      book.log(c, "Lançamentos manuais",
               fmt::format("{} | {} | {} alterações; programados preservados", m, rubric, lines.size()));
    return now;
  });
}

}  // namespace

Json Payroll::save_manual(const Json& p) const {
  std::size_t count = 0;
  save_lines(*this, p, false, count);
  return Json{{"ok", true}, {"updated", count}};
}

Json Payroll::save_manual_checked(const Json& p) const {
  std::size_t count = 0;
  std::string stamp = save_lines(*this, p, true, count);
  return Json{{"ok", true}, {"updated", count}, {"updated_at", std::move(stamp)}};
}
