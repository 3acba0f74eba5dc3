// Reading an open month: each table the month needs read once by a set-based statement, in
// the order the month state's definition gives, and what is computed from the rows. One
// person's part of a month is read by the same steps, each statement narrowed to the person.
#include "payroll/open_month.h"

#include <algorithm>

#include "common/calendar.h"
#include "common/json_text.h"
#include "payroll/payroll.h"
#include "payroll/vacation_adjustments.h"
#include "payroll/validation.h"

namespace payroll {

namespace {

using db::Rows;
using db::Value;

std::size_t column_of(const Rows& rows, std::string_view name) {
  std::size_t col = rows.column(name);
  if (col == OpenMonth::NONE)
    throw std::runtime_error("column " + std::string(name) + " missing from the month's rows");
  return col;
}

// Where the employee rows keep the columns read here.
struct EmployeeColumns {
  EmployeeColumns() = default;
  explicit EmployeeColumns(const Rows& rows)
      : id(rows.column("id")),
        active(rows.column("active")),
        hired_on(rows.column("hired_on")),
        terminated_on(rows.column("terminated_on")),
        aviso_inicio(rows.column("aviso_inicio")),
        deslig_data(rows.column("deslig_data")) {}
  std::size_t id = OpenMonth::NONE, active = OpenMonth::NONE, hired_on = OpenMonth::NONE,
              terminated_on = OpenMonth::NONE, aviso_inicio = OpenMonth::NONE, deslig_data = OpenMonth::NONE;
};

// The employees with their active termination (an employee row for each, or one without),
// ordered by name as NOCASE orders it; equal names keep the order of the rows.
void read_employee_rows(OpenMonth& out, db::Connection& c, const OnePerson* person) {
  const Rows people = person ? Rows::read(c, "SELECT * FROM employees WHERE id=?", {person->id})
                             : Rows::read(c, "SELECT * FROM employees");
  const std::string ends_sql =
      "SELECT tipo AS deslig_tipo,aviso_inicio,aviso_fim,data AS deslig_data,motivo AS deslig_motivo,employee_id "
      "FROM desligamentos WHERE ativo=1";
  const Rows ends = person ? Rows::read(c, ends_sql + " AND employee_id=?", {person->id}) : Rows::read(c, ends_sql);
  constexpr std::size_t shown = 5;  // the last column only joins
  std::unordered_map<std::int64_t, std::vector<std::size_t>> ends_of;
  for (std::size_t r = 0; r < ends.size(); ++r) {
    Value who = ends.at(r, shown);
    if (who.type == Value::Type::Integer) ends_of[who.integer].push_back(r);
  }
  std::vector<std::string> names = people.names();
  names.insert(names.end(), ends.names().begin(), ends.names().begin() + shown);
  out.employees = Rows(std::move(names));
  const std::size_t id = column_of(people, "id");
  for (std::size_t r = 0; r < people.size(); ++r) {
    Value key = people.at(r, id);
    auto found = key.type == Value::Type::Integer ? ends_of.find(key.integer) : ends_of.end();
    if (found == ends_of.end()) {
      out.employees.add_joined_nulls(people, r);
      continue;
    }
    for (std::size_t e : found->second) out.employees.add_joined(people, r, ends, e, shown);
  }
  out.employees.sort_by(column_of(people, "full_name"), db::Collation::Nocase);
}

class MonthReader {
 public:
  MonthReader(OpenMonth& out, const Payroll& book, db::Connection& c, const OnePerson* person)
      : out_(out), book_(book), c_(c), m_(out.month), person_(person) {
    auto bounds = boundaries(m_);
    start_ = std::move(bounds.first);
    end_ = std::move(bounds.second);
  }

  void read() {
    read_employees();
    read_absences_and_status();
    read_manual_entries();
    read_plan_items();
    read_freelance_days();
    read_terminations();
    read_carried_balances();
    read_vacations();
    list_notices();
    add_up_totals();
    if (person_) return;
    out_.settings = Rows::read(c_, "SELECT key,value FROM settings");
    out_.imports = Rows::read(c_,
                              "SELECT id,created_at,competence,filename,rows_found,rows_applied,sum_cents,"
                              "pdf_total_cents FROM imports WHERE competence=? ORDER BY id DESC LIMIT 8",
                              {m_});
  }

 private:
  void read_employees() {
    read_employee_rows(out_, c_, person_);
    e_ = EmployeeColumns{out_.employees};
    out_.em_ferias.assign(out_.employees.size(), false);
    for (std::size_t r = 0; r < out_.employees.size(); ++r) position_.emplace(out_.employees.at(r, e_.id).as_int(), r);
  }

  void read_absences_and_status() {
    out_.absences = person_ ? Rows::read(c_, "SELECT * FROM absences WHERE employee_id=?", {person_->id})
                            : Rows::read(c_, "SELECT * FROM absences");
    out_.absences.sort_by(column_of(out_.absences, "start_date"), db::Collation::Binary, true);
    std::vector<StatusAbsence> views;
    views.reserve(out_.absences.size());
    const std::size_t who = out_.absences.column("employee_id"), kind = out_.absences.column("kind"),
                      from = out_.absences.column("start_date"), to = out_.absences.column("end_date");
    for (std::size_t r = 0; r < out_.absences.size(); ++r)
      views.push_back({out_.absences.at(r, who).as_int(), out_.absences.at(r, kind).as_text(),
                       out_.absences.at(r, from).as_text(), out_.absences.at(r, to).as_text()});
    const AbsencesByEmployee by_employee(views);
    out_.status.reserve(out_.employees.size());
    for (std::size_t r = 0; r < out_.employees.size(); ++r) {
      StatusEmployee e;
      e.id = out_.employees.at(r, e_.id).as_int();
      Value active = out_.employees.at(r, e_.active);
      e.active = !((active.type == Value::Type::Integer && active.integer == 0) ||
                   (active.type == Value::Type::Real && active.real == 0));
      e.hired_on = out_.employees.at(r, e_.hired_on).as_text();
      e.terminated_on = out_.employees.at(r, e_.terminated_on).as_text();
      e.aviso_inicio = out_.employees.at(r, e_.aviso_inicio).as_text();
      std::string_view s = status_in(e, by_employee.of(e.id), start_, end_);
      out_.status.push_back(s);
      status_by_id_[e.id] = s;
    }
  }

  // In the order the rows were stored (the month's index gives it). One person's are found by the
  // table's key and read in that same order, so that the person's part lists them as the whole
  // month does.
  void read_manual_entries() {
    const std::string sql = "SELECT employee_id,rubric,cents,source,updated_at FROM entries WHERE ";
    out_.entries =
        person_ ? Rows::read(c_, sql + "rowid IN (SELECT rowid FROM entries WHERE employee_id=? AND competence=?)",
                             {person_->id, m_})
                : Rows::read(c_, sql + "competence=? ORDER BY rowid", {m_});
    for (std::size_t r = 0; r < out_.entries.size(); ++r) {
      Component comp = Component::of_row(Component::Form::Manual, r);
      comp.employee_id = out_.entries.at(r, 0);
      comp.rubric = out_.entries.at(r, 1);
      comp.cents = out_.entries.at(r, 2);
      comp.source = out_.entries.at(r, 3);
      comp.type = Value::of_text("manual");
      comp.label = out_.labels.view(comp.rubric.as_text());
      out_.components.push_back(comp);
    }
  }

  // The month's items in plan order (the index gives them by month; a plan's items keep the
  // order of their rows, for one person's part as for the whole month).
  void read_plan_items() {
    const std::string sql =
        "SELECT i.*,p.employee_id,p.rubric,p.kind,p.note FROM scheduled_items i JOIN plans p ON p.id=i.plan_id WHERE ";
    out_.items = person_ ? Rows::read(c_,
                                      sql +
                                          "i.id IN (SELECT id FROM scheduled_items WHERE plan_id IN (SELECT value FROM "
                                          "json_each(?)) AND competence=?)",
                                      {person_->plans, m_})
                         : Rows::read(c_, sql + "i.competence=? ORDER BY i.id", {m_});
    out_.items.sort_by(column_of(out_.items, "plan_id"));
    out_.shown.resize(out_.items.size());
    const std::size_t state_column = out_.items.column("state"), who = out_.items.column("employee_id"),
                      rubric = out_.items.column("rubric"), cents = out_.items.column("cents"),
                      kind = out_.items.column("kind");
    for (std::size_t r = 0; r < out_.items.size(); ++r) {
      std::string_view state = out_.items.at(r, state_column).as_text();
      if (state != "cancelled" && state != "released") {
        // Shown as a preparation would leave it now; the stored row catches up at the next one.
        auto status = status_by_id_.find(out_.items.at(r, who).as_int());
        if (status == status_by_id_.end()) throw std::runtime_error("scheduled item of an unknown employee");
        bool pays = status->second == "active" || status->second == "notice";
        out_.shown[r] = {true, pays ? "posted" : "held", pays ? "" : label_of(STATUSES, status->second)};
        state = out_.shown[r].state;
      }
      if (state != "posted" && state != "released") continue;
      Component comp = Component::of_row(Component::Form::Scheduled, r);
      comp.employee_id = out_.items.at(r, who);
      comp.rubric = out_.items.at(r, rubric);
      comp.cents = out_.items.at(r, cents);
      comp.source = Value::of_text("scheduled");
      comp.type = out_.items.at(r, kind);
      comp.label = out_.labels.view(comp.rubric.as_text());
      out_.components.push_back(comp);
    }
  }

  // Days and their sum per freelancer, in employee order. Counted here from the month's rows;
  // any value that is not a plain integer (or a sum that would overflow) leaves it to SQLite's
  // own grouping, whose arithmetic is then the one that counts.
  void read_freelance_days() {
    // The date index alone would visit the rows date by date, going over every freelancer's
    // pages once per day worked: at thousands of people more pages than a connection keeps, so
    // the read grew faster than the people. The month's row ids, taken from that index and
    // sorted, visit each page of the table once and in its order. One person's come through the
    // table's key (person, date).
    const Rows days =
        person_ ? Rows::read(c_, "SELECT employee_id,cents FROM free_days WHERE employee_id=? AND work_date BETWEEN ? AND ?",
                             {person_->id, start_, end_})
                : Rows::read(c_,
                             "SELECT employee_id,cents FROM free_days WHERE rowid IN (SELECT rowid FROM free_days "
                             "WHERE work_date BETWEEN ? AND ?)",
                             {start_, end_});
    struct Group {
      std::int64_t employee_id, days, cents;
    };
    std::vector<Group> groups;
    std::unordered_map<std::int64_t, std::size_t> where;
    bool plain = true;
    for (std::size_t r = 0; r < days.size() && plain; ++r) {
      Value who = days.at(r, 0), cents = days.at(r, 1);
      if (who.type != Value::Type::Integer || cents.type != Value::Type::Integer) {
        plain = false;
        break;
      }
      auto [it, fresh] = where.emplace(who.integer, groups.size());
      if (fresh) groups.push_back({who.integer, 0, 0});
      Group& g = groups[it->second];
      ++g.days;
      if (__builtin_add_overflow(g.cents, cents.integer, &g.cents)) plain = false;
    }
    if (!plain) {
      const std::string grouped =
          "SELECT employee_id,COUNT(*) AS days,SUM(cents) AS cents FROM free_days WHERE work_date BETWEEN ? AND ?";
      out_.free_days = person_ ? Rows::read(c_, grouped + " AND employee_id=? GROUP BY employee_id",
                                            {start_, end_, person_->id})
                               : Rows::read(c_, grouped + " GROUP BY employee_id", {start_, end_});
    } else {
      std::sort(groups.begin(), groups.end(),
                [](const Group& a, const Group& b) { return a.employee_id < b.employee_id; });
      out_.free_days = Rows({"employee_id", "days", "cents"});
      for (const Group& g : groups)
        out_.free_days.add({Value::of(g.employee_id), Value::of(g.days), Value::of(g.cents)});
    }
    for (std::size_t r = 0; r < out_.free_days.size(); ++r) {
      Component comp = Component::of_row(Component::Form::Freelance, r);
      comp.employee_id = out_.free_days.at(r, "employee_id");
      comp.rubric = Value::of_text("freelance");
      comp.cents = out_.free_days.at(r, "cents");
      comp.source = Value::of_text("calendar");
      comp.type = Value::of_text("freelance");
      comp.label = keep("Diárias (" + std::to_string(out_.free_days.at(r, "days").as_int()) + " dias)");
      out_.components.push_back(comp);
    }
  }

  // Only the employees who leave in the month are looked up among the month's amounts.
  void read_terminations() {
    std::vector<std::int64_t> leaving;
    for (std::size_t r = 0; r < out_.employees.size(); ++r) {
      std::string_view date = out_.employees.at(r, e_.deslig_data).as_text();
      if (date.empty() || date < start_ || date > end_) continue;
      out_.terminations.push_back({r});
      leaving.push_back(out_.employees.at(r, e_.id).as_int());
    }
    if (out_.terminations.empty()) return;
    out_.amounts = Rows::read(c_,
                              "SELECT * FROM rescisoes WHERE competence=? AND employee_id IN (SELECT value FROM "
                              "json_each(?))",
                              {m_, json_text::dumps(Json(leaving))});
    std::unordered_map<std::int64_t, std::size_t> by_employee;
    for (std::size_t r = 0; r < out_.amounts.size(); ++r)
      by_employee.emplace(out_.amounts.at(r, "employee_id").as_int(), r);
    for (Termination& t : out_.terminations) {
      auto found = by_employee.find(out_.employees.at(t.employee, "id").as_int());
      if (found != by_employee.end()) {
        t.amounts = found->second;
        t.verbas = out_.amounts.at(t.amounts, "verbas_cents").as_int();
        t.fgts = out_.amounts.at(t.amounts, "fgts_cents").as_int();
      }
      if (t.verbas != 0)
        add_common(out_.employees.at(t.employee, "id"), "rescisao", Value::of(t.verbas), "rescisao", "rescisao",
                   "Verbas rescisórias");
    }
  }

  void read_carried_balances() {
    const std::string sql = "SELECT * FROM saldos_negativos WHERE ";
    out_.carried =
        person_ ? Rows::read(c_, sql + "rowid IN (SELECT rowid FROM saldos_negativos WHERE employee_id=? AND destino=?)",
                             {person_->id, m_})
                : Rows::read(c_, sql + "destino=? ORDER BY rowid", {m_});
    for (std::size_t r = 0; r < out_.carried.size(); ++r)
      add_common(out_.carried.at(r, "employee_id"), "saldo_neg", out_.carried.at(r, "cents"), "saldo_neg", "saldo",
                 keep("Saldo negativo de " + month_label(out_.carried.at(r, "origem").as_text())));
  }

  void read_vacations() {
    out_.base = book_._base_ferias(c_);
    const std::string sql = "SELECT * FROM ferias WHERE ativo=1 AND (competencia<=? AND fim>=?)";
    Rows found = person_ ? Rows::read(c_, sql + " AND employee_id=?", {m_, start_, person_->id})
                         : Rows::read(c_, sql, {m_, start_});
    found.sort_by(column_of(found, "inicio"));
    if (found.empty()) return;
    std::vector<Json> rows;
    rows.reserve(found.size());
    for (std::size_t r = 0; r < found.size(); ++r)
      rows.push_back(found.object(r, 14));  // the calculation's ten fields and the view's four
    // The plans and items of every listed vacation's employee over all the months walked.
    std::string first, last;
    std::vector<std::int64_t> ids;
    for (const Json& f : rows) {
      auto months = vacation_months(f);
      if (months.empty()) continue;
      if (first.empty() || months.front() < first) first = months.front();
      if (months.back() > last) last = months.back();
      ids.push_back(row_int(f, "employee_id"));
    }
    const PlanIndex plans = PlanIndex::of_employees(c_, ids, first, last);
    for (Json& f : rows) add_vacation(f, vacation_calculation(f, out_.base, plans, out_.labels, book_.kinds));
  }

  void add_vacation(Json& f, Json calc) {
    const bool paid_here = row_text(f, "competencia") == m_;
    const Json& months = calc["competencias"];
    if (!paid_here && std::find(months.begin(), months.end(), Json(m_)) == months.end()) return;
    const Value eid = Value::of_json(f["employee_id"]);
    for (const Json& a : calc["ajustes"])
      if (row_text(a, "competence") == m_)
        add_common(eid, keep(row_text(a, "rubric")), Value::of_json(json_util::get(a, "cents")), "ferias_ajuste",
                   "ferias", keep(row_text(a, "label")));
    const std::string inicio(row_text(f, "inicio")), fim(row_text(f, "fim"));
    if (paid_here) {
      if (row_int(f, "bruto_cents") != 0)
        add_common(eid, "ferias", Value::of_json(f["bruto_cents"]), "ferias", "ferias",
                   keep("Férias " + day_month(inicio) + " a " + day_month(fim)));
      if (row_int(f, "desc_cents") != 0)
        add_common(eid, "ferias_desc", Value::of_json(f["desc_cents"]), "ferias", "ferias", "Descontos das férias");
    }
    auto where = position_.find(row_int(f, "employee_id"));
    if (where != position_.end() && inicio <= end_ && fim >= start_) out_.em_ferias[where->second] = true;

    Json view = std::move(f);
    for (auto& [key, value] : calc.get_ref<Json::object_t&>()) append(view, key, std::move(value));
    append(view, "dias", calendar::days_between(inicio, fim) + 1);
    append(view, "pendente", row_int(view, "bruto_cents") == 0);
    append(view, "paga_nesta", paid_here);
    append(view, "retorno", calendar::add_days(fim, 1));
    out_.ferias.push_back(std::move(view));
  }

  static std::string day_month(std::string_view date) {
    return std::string(slice(date, 8, 10)) + "/" + std::string(slice(date, 5, 7));
  }

  void list_notices() {
    for (std::size_t r = 0; r < out_.employees.size(); ++r) {
      std::string_view inicio = out_.employees.at(r, e_.aviso_inicio).as_text();
      if (inicio.empty() || inicio > end_ || !(out_.employees.at(r, e_.deslig_data).as_text() > end_)) continue;
      out_.notices.push_back(r);
    }
  }

  // One total per (employee, rubric) in the order the keys first appear; "mixed" when its
  // components do not share one source; totals of zero or less are dropped.
  void add_up_totals() {
    struct KeyHash {
      std::size_t operator()(const std::pair<std::int64_t, std::string_view>& k) const {
        return std::hash<std::int64_t>{}(k.first) * 31 + std::hash<std::string_view>{}(k.second);
      }
    };
    std::unordered_map<std::pair<std::int64_t, std::string_view>, std::size_t, KeyHash> index;
    index.reserve(out_.components.size());
    for (const Component& comp : out_.components) {
      auto [it, fresh] = index.emplace(std::pair{comp.employee_id.as_int(), comp.rubric.as_text()}, out_.totals.size());
      if (fresh) {
        out_.totals.push_back({comp.employee_id, comp.rubric, comp.source, 0});
      } else if (!out_.totals[it->second].source.same_json(comp.source)) {
        out_.totals[it->second].source = Value::of_text("mixed");
      }
      out_.totals[it->second].cents += comp.cents.as_int();
    }
    std::erase_if(out_.totals, [](const Total& t) { return t.cents <= 0; });
  }

  void add_common(Value employee_id, std::string_view rubric, Value cents, std::string_view type,
                  std::string_view source, std::string_view label) {
    Component comp;
    comp.employee_id = keep(employee_id);
    comp.rubric = Value::of_text(rubric);
    comp.cents = keep(cents);
    comp.type = Value::of_text(type);
    comp.source = Value::of_text(source);
    comp.label = label;
    out_.components.push_back(comp);
  }

  // Texts made here live as long as the month; the components view them.
  std::string_view keep(std::string text) { return out_.texts.emplace_back(std::move(text)); }
  std::string_view keep(std::string_view text) { return keep(std::string(text)); }
  Value keep(Value v) {
    if (v.is_string()) v.bytes = keep(v.bytes);
    return v;
  }

  OpenMonth& out_;
  const Payroll& book_;
  db::Connection& c_;
  const std::string& m_;
  const OnePerson* person_;  // null: every employee
  std::string start_, end_;
  EmployeeColumns e_;
  std::unordered_map<std::int64_t, std::size_t> position_;  // employee id → first row
  std::unordered_map<std::int64_t, std::string_view> status_by_id_;
};

}  // namespace

OpenMonth::OpenMonth(const std::vector<Json>& rubrics, std::string m) : month(std::move(m)), labels(rubrics) {}

void read_open_month(OpenMonth& out, const Payroll& book, db::Connection& c) {
  MonthReader(out, book, c, nullptr).read();
}

void read_open_month(OpenMonth& out, const Payroll& book, db::Connection& c, const OnePerson& person) {
  MonthReader(out, book, c, &person).read();
}

void read_open_employees(OpenMonth& out, db::Connection& c) { read_employee_rows(out, c, nullptr); }

OnePerson OnePerson::read(db::Connection& c, std::int64_t id) {
  std::vector<std::int64_t> plans;
  auto stmt = c.query("SELECT id FROM plans WHERE employee_id=?", {id});
  while (stmt.executeStep()) plans.push_back(stmt.getColumn(0).getInt64());
  return OnePerson{id, json_text::dumps(Json(plans))};
}

}  // namespace payroll
