#pragma once
// An open month read for its month state: the rows of the tables it needs as SQLite returned
// them, and what is computed from them (statuses, the items as shown, the components and their
// totals, terminations, notices, vacations), ready to be written out in the document's order.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/sqlite_rows.h"
#include "payroll/month_support.h"

class Payroll;

namespace payroll {

/// A plan item as the month shows it: the state a preparation would give it now.
struct ShownItem {
  bool changed = false;
  std::string_view state, reason;
};

/// One value that makes up the month. The first three forms are a row of their own read plus a
/// few keys; the common form is the six common fields.
struct Component {
  enum class Form : std::uint8_t { Manual, Scheduled, Freelance, Common };
  Form form = Form::Common;
  std::size_t row = 0;
  db::Value employee_id, rubric, cents, type, source;
  std::string_view label;

  static Component of_row(Form form, std::size_t row) {
    Component comp;
    comp.form = form;
    comp.row = row;
    return comp;
  }
};

struct Total {
  db::Value employee_id, rubric, source;
  std::int64_t cents = 0;
};

struct Termination {
  std::size_t employee;                     // row in the employees
  std::size_t amounts = std::string::npos;  // row in the month's termination amounts
  std::int64_t verbas = 0, fgts = 0;
};

/// One employee whose part of a month is read alone: the employee's id and the ids of the
/// employee's plans (as a JSON array text), read once for any number of months.
struct OnePerson {
  std::int64_t id = 0;
  std::string plans;

  /// The employee `id` with the plans stored for it now.
  static OnePerson read(db::Connection& c, std::int64_t id);
};

/// The month's rows and results. Values view the rows and texts held here, so it never moves.
/// A month read for one person holds only that person's rows and what they give, which are the
/// person's part of the whole month: it is never written out as a month state.
struct OpenMonth {
  static constexpr std::size_t NONE = std::string::npos;

  OpenMonth(const std::vector<Json>& rubrics, std::string m);
  OpenMonth(const OpenMonth&) = delete;
  OpenMonth& operator=(const OpenMonth&) = delete;

  const std::string month;
  const RubricLabels labels;
  std::string base;  // ferias_base

  db::Rows employees, absences, entries, items, free_days, amounts, carried, settings, imports;
  std::vector<std::string_view> status;  // per employee row
  std::vector<bool> em_ferias;           // per employee row
  std::vector<ShownItem> shown;          // per item row
  std::vector<Termination> terminations;
  std::vector<std::size_t> notices;  // employee rows
  std::vector<Json> ferias;          // VacationView documents
  std::vector<Component> components;
  std::vector<Total> totals;      // those above zero
  std::deque<std::string> texts;  // texts made while reading, viewed by the components
};

/// Reads and computes `out.month` (a valid month) with `book`'s catalogue on `c`: only reads.
void read_open_month(OpenMonth& out, const Payroll& book, db::Connection& c);

/// The same for one person's records alone: the employee's rows (with the employee's active
/// terminations), status, items, components and totals, and vacations, equal to the whole
/// month's for that employee. Settings and imports are not read.
void read_open_month(OpenMonth& out, const Payroll& book, db::Connection& c, const OnePerson& person);

/// Only the month's employee rows (with their active terminations), in the state's order.
void read_open_employees(OpenMonth& out, db::Connection& c);

/// The month state of a closed month from its stored row: the snapshot with `closed` set, its
/// closing time, and no access password among the settings.
Json closed_state(const std::string& m, std::string_view snapshot, Json closed_at);

}  // namespace payroll
