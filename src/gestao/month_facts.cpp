// The facts of a month state, from its document or from an open month as read. The two readers
// feed one collector, value by value, with what the document holds under each key: an open
// month's values are the ones its document would be written from.
#include "gestao/month_facts.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "common/sqlite_rows.h"
#include "gestao/gestao.h"
#include "gestao/support.h"
#include "payroll/open_month.h"

namespace gestao {

namespace {

using db::Value;
using payroll::OpenMonth;

// Reads a cell of an open month as a flag. Text and blobs count by emptiness alone, so the text
// "0" is true while the integer 0 is false.
bool truthy(const Value& v) {
  switch (v.type) {
    case Value::Type::Null:
      return false;
    case Value::Type::Integer:
      return v.integer != 0;
    case Value::Type::Real:
      return v.real != 0.0;
    case Value::Type::Text:
    case Value::Type::Blob:
      return !v.bytes.empty();
  }
  return false;
}

bool flag(const Json& record, std::string_view key) { return json_util::truthy(json_util::get(record, key)); }

// What the checklist asks of one employee record.
struct CheckedEmployee {
  std::int64_t id = 0;
  std::string_view contract, status, terminated_on, sector;
  bool active = false;
};

// Gathers the facts into the MonthFacts it is given, one value per call. The order of calls
// matters: month() must come before employee(), which compares with the first day; all entries and
// components must come before employee(), which asks who had none; and finish() comes last, since
// the held items and the head counts reach the output only there.
class Collector {
 public:
  explicit Collector(MonthFacts& out) : out_(out) {}

  // Each entry is kept as its own row, in call order, without merging. The two sets only record
  // that a row existed, so a salary entry of 0 cents still counts as having a salary.
  void entry(std::int64_t employee_id, std::string_view rubric, std::int64_t cents) {
    out_.entries.push_back({employee_id, index(rubric), cents});
    with_movement_.insert(employee_id);
    if (rubric == "salary") with_salary_.insert(employee_id);
  }

  // Held and cancelled items are not paid this month; components without a state always are.
  void component(std::int64_t employee_id, std::string_view rubric, std::int64_t cents, std::string_view type,
                 std::string_view source, std::string_view state) {
    // Marked before the state filter below, so a freelance component that is held still keeps its
    // person out of FREELANCERS_SEM_DIAS, though its cents are not summed.
    if (type == "freelance") with_days_.insert(employee_id);
    // Leaving here, ahead of index(), also keeps a rubric met only in such items out of the rubric
    // list.
    if (!state.empty() && state != "posted" && state != "released") return;
    const std::size_t o = origin_slot(origin_of(type, rubric, source));
    auto& sums = out_.origins[o].cents;
    const std::size_t r = index(rubric);
    // Each rubric has one sum per origin: 1000 and then -200 under the same rubric leave a single
    // pair holding 800.
    auto at = std::find_if(sums.begin(), sums.end(), [&](const auto& s) { return s.first == r; });
    if (at == sums.end())
      sums.emplace_back(r, cents);
    else
      at->second += cents;
    // A set, so a person with three components in one origin counts once there.
    people_[o].insert(employee_id);
  }

  // The checks on the records, in the order of the employees.
  void employee(const CheckedEmployee& e) {
    // A termination dated within the month still leaves the month's salary to be paid.
    const bool clt_in_force = e.contract == "CLT" && e.active && (e.status == "active" || e.status == "notice") &&
                              (e.terminated_on.empty() || e.terminated_on >= first_day_);
    // The date test compares text, which works because YYYY-MM-DD sorts by date. For month 2024-05
    // the first day is 2024-05-01: a termination on 2024-05-10 still expects a salary, one on
    // 2024-04-30 does not.
    if (clt_in_force && !with_salary_.count(e.id)) out_.checks[SEM_SALARIO].push_back(e.id);
    if (with_movement_.count(e.id) && e.sector.empty()) out_.checks[SEM_SETOR].push_back(e.id);
    // Unlike the CLT test above, any termination date at all, even a later one, takes a freelancer
    // out of this check.
    if (e.contract == "FREELANCER" && e.active && e.terminated_on.empty() && !with_days_.count(e.id))
      out_.checks[FREELANCERS_SEM_DIAS].push_back(e.id);
  }
  void vacation(std::int64_t employee_id, bool paid_here_without_values) {
    if (paid_here_without_values) out_.checks[FERIAS_PENDENTES].push_back(employee_id);
  }
  void termination(std::int64_t employee_id, bool pending) {
    if (pending) out_.checks[RESCISOES_PENDENTES].push_back(employee_id);
  }
  void item(std::int64_t employee_id, std::string_view state) {
    if (state == "held") held_.insert(employee_id);
  }

  // The first day is built before the text is moved into the output; the other way round it would
  // be made from a moved-from string.
  void month(std::string m) {
    first_day_ = m + "-01";
    out_.month = std::move(m);
  }

  // Closes the collection. RETIDOS comes out in ascending id order with each person once, however
  // many held items they have, while the other checks keep the order in which their calls were
  // made.
  void finish() {
    out_.checks[RETIDOS].assign(held_.begin(), held_.end());
    for (std::size_t o = 0; o < people_.size(); ++o) out_.origins[o].people = static_cast<std::int64_t>(people_[o].size());
  }

 private:
  // Gives a rubric its position in the output list, adding it when first met. The candidate
  // position is the current size, which try_emplace ignores for a known rubric: "salary" gets 0,
  // "ferias" then 1, and "salary" again 0. Positions stay valid because the list is only appended
  // to.
  std::size_t index(std::string_view rubric) {
    auto [it, fresh] = rubric_at_.try_emplace(std::string(rubric), out_.rubrics.size());
    if (fresh) out_.rubrics.emplace_back(rubric);
    return it->second;
  }
  // The slot is the position in ORIGENS, which the origins array of the facts shares.
  static std::size_t origin_slot(std::string_view origin) {
    for (std::size_t i = 0; i < ORIGENS.size(); ++i)
      if (ORIGENS[i].first == origin) return i;
    return 0;  // origin_of only answers ids of ORIGENS
  }

  // Held by reference, so the facts must outlive the collector.
  MonthFacts& out_;
  std::string first_day_;
  std::unordered_map<std::string, std::size_t> rubric_at_;
  std::unordered_set<std::int64_t> with_salary_, with_movement_, with_days_;
  std::array<std::unordered_set<std::int64_t>, ORIGENS.size()> people_;
  // An ordered set, which is what gives RETIDOS its ascending order.
  std::set<std::int64_t> held_;
};

// The id is kept twice: as stored, for repeating in reports, and as an integer, for matching
// against entries and vacations.
Employee employee_of(const Json& e) {
  Employee out;
  out.id = json_util::get(e, "id");
  out.key = row_int(e, "id");
  out.active = flag(e, "active");
  out.contract = row_text(e, "contract");
  out.sector = row_text(e, "sector");
  out.short_name = row_text(e, "short_name");
  out.hired_on = row_text(e, "hired_on");
  out.terminated_on = row_text(e, "terminated_on");
  out.ferias_quitado_ate = row_text(e, "ferias_quitado_ate");
  out.aviso_fim = row_text(e, "aviso_fim");
  out.deslig_data = row_text(e, "deslig_data");
  return out;
}

// Where the employee rows of an open month keep the columns read here.
struct EmployeeColumns {
  // Looks the columns up by name once, so that reading each row needs only positions.
  explicit EmployeeColumns(const db::Rows& rows)
      : id(rows.column("id")),
        active(rows.column("active")),
        contract(rows.column("contract")),
        sector(rows.column("sector")),
        short_name(rows.column("short_name")),
        hired_on(rows.column("hired_on")),
        terminated_on(rows.column("terminated_on")),
        ferias_quitado_ate(rows.column("ferias_quitado_ate")),
        aviso_fim(rows.column("aviso_fim")),
        deslig_data(rows.column("deslig_data")) {}
  std::size_t id, active, contract, sector, short_name, hired_on, terminated_on, ferias_quitado_ate, aviso_fim,
      deslig_data;
};

// The row counterpart of the document reader above. Both must fill the same fields, or the facts
// of one state would differ by the way it was read.
Employee employee_of(const db::Rows& rows, const EmployeeColumns& col, std::size_t r) {
  Employee out;
  const Value id = rows.at(r, col.id);
  out.id = id.to_json();
  out.key = id.as_int();
  out.active = truthy(rows.at(r, col.active));
  out.contract = rows.at(r, col.contract).as_text();
  out.sector = rows.at(r, col.sector).as_text();
  out.short_name = rows.at(r, col.short_name).as_text();
  out.hired_on = rows.at(r, col.hired_on).as_text();
  out.terminated_on = rows.at(r, col.terminated_on).as_text();
  out.ferias_quitado_ate = rows.at(r, col.ferias_quitado_ate).as_text();
  out.aviso_fim = rows.at(r, col.aviso_fim).as_text();
  out.deslig_data = rows.at(r, col.deslig_data).as_text();
  return out;
}

// The heap bytes of a text beyond the string object itself (short texts are held inside it).
std::size_t text_bytes(const std::string& s) {
  // An empty string's capacity is the room inside the object. With 15 bytes inside, a capacity of
  // 15 costs nothing extra and one of 30 costs 31, the terminator included.
  static const std::size_t inside = std::string().capacity();
  return s.capacity() > inside ? s.capacity() + 1 : 0;
}

}  // namespace

// The first match wins, so the order of the tests is the rule: a "freelance" component with rubric
// "ferias" belongs to "freelancer", and a "rescisao" rubric whose source is "ferias" belongs to
// "rescisao".
std::string_view origin_of(std::string_view type, std::string_view rubric, std::string_view source) {
  if (type == "freelance") return "freelancer";
  if (rubric == "rescisao") return "rescisao";
  if (source == "ferias" || rubric == "ferias" || rubric == "ferias_desc") return "ferias";
  if (rubric == "saldo_neg") return "saldo";
  return "folha";
}

std::vector<Employee> employees_of(const Json& employees) {
  std::vector<Employee> out;
  if (!employees.is_array()) return out;
  out.reserve(employees.size());
  for (const Json& e : employees) out.push_back(employee_of(e));
  return out;
}

std::vector<Employee> open_employees(const OpenMonth& month) {
  std::vector<Employee> out;
  out.reserve(month.employees.size());
  const EmployeeColumns col(month.employees);
  for (std::size_t r = 0; r < month.employees.size(); ++r) out.push_back(employee_of(month.employees, col, r));
  return out;
}

// Follows the call order the collector needs: month, entries and components, and only then the
// employees, whose checks rely on all three.
MonthFacts MonthFacts::from_state(const Json& state) {
  MonthFacts out;
  Collector collect(out);
  collect.month(std::string(row_text(state, "month")));
  out.closed = flag(state, "closed");
  for (const Json& t : row_list(state, "entries"))
    collect.entry(row_int(t, "employee_id"), row_text(t, "rubric"), row_int(t, "cents"));
  for (const Json& comp : row_list(state, "components"))
    collect.component(row_int(comp, "employee_id"), row_text(comp, "rubric"), row_int(comp, "cents"),
                      row_text(comp, "type"), row_text(comp, "source"), row_text(comp, "state"));
  for (const Json& e : row_list(state, "employees")) {
    collect.employee({row_int(e, "id"), row_text(e, "contract"), row_text(e, "status"), row_text(e, "terminated_on"),
                      row_text(e, "sector"), flag(e, "active")});
    out.employees.push_back(employee_of(e));
  }
  // A vacation is reported only when it is both paid in this month and still pending.
  for (const Json& f : row_list(state, "ferias"))
    collect.vacation(row_int(f, "employee_id"), flag(f, "paga_nesta") && flag(f, "pendente"));
  for (const Json& r : row_list(state, "rescisoes")) collect.termination(row_int(r, "employee_id"), flag(r, "pendente"));
  for (const Json& item : row_list(state, "scheduled_items"))
    collect.item(row_int(item, "employee_id"), row_text(item, "state"));
  collect.finish();
  return out;
}

// Makes the same calls in the same order as from_state, taking the values from the rows and
// structures of the open month.
MonthFacts MonthFacts::from_open(const OpenMonth& s) {
  MonthFacts out;
  Collector collect(out);
  collect.month(s.month);
  for (const payroll::Total& t : s.totals) collect.entry(t.employee_id.as_int(), t.rubric.as_text(), t.cents);

  // A scheduled item shows the state a preparation would give it; the other forms carry none.
  const std::size_t item_state = s.items.column("state"), item_employee = s.items.column("employee_id");
  // A state marked as changed takes precedence over the stored column. Components and items both
  // go through here, so the sums and the RETIDOS check agree on an item's state.
  auto shown_state = [&](std::size_t r) {
    return s.shown[r].changed ? s.shown[r].state : s.items.at(r, item_state).as_text();
  };
  // For a scheduled component, row is the item's row. The other forms pass an empty state, which
  // the collector counts as paid.
  for (const payroll::Component& comp : s.components) {
    const bool scheduled = comp.form == payroll::Component::Form::Scheduled;
    collect.component(comp.employee_id.as_int(), comp.rubric.as_text(), comp.cents.as_int(), comp.type.as_text(),
                      comp.source.as_text(), scheduled ? shown_state(comp.row) : std::string_view());
  }

  const EmployeeColumns col(s.employees);
  out.employees.reserve(s.employees.size());
  for (std::size_t r = 0; r < s.employees.size(); ++r) {
    out.employees.push_back(employee_of(s.employees, col, r));
    const Employee& e = out.employees.back();
    // The status comes from the month's own list, parallel to the employee rows, and not from a
    // column.
    collect.employee({e.key, e.contract, s.status[r], e.terminated_on, e.sector, e.active});
  }
  for (const Json& f : s.ferias) collect.vacation(row_int(f, "employee_id"), flag(f, "paga_nesta") && flag(f, "pendente"));
  // A termination is pending only while both amounts are zero: verbas 0 with fgts 150 is not
  // pending. Its employee is a row position, turned into an id here.
  for (const payroll::Termination& t : s.terminations)
    collect.termination(s.employees.at(t.employee, col.id).as_int(), t.verbas == 0 && t.fgts == 0);
  for (std::size_t r = 0; r < s.items.size(); ++r) collect.item(s.items.at(r, item_employee).as_int(), shown_state(r));
  collect.finish();
  return out;
}

// Counts capacities and not sizes, because reserved room is held too. The fixed arrays are already
// inside sizeof(MonthFacts), so only their vectors' buffers are added. A new text field in
// Employee must join the list below.
std::size_t MonthFacts::bytes() const {
  std::size_t n = sizeof(MonthFacts) + text_bytes(month) + entries.capacity() * sizeof(Total) +
                  employees.capacity() * sizeof(Employee) + rubrics.capacity() * sizeof(std::string);
  for (const std::string& r : rubrics) n += text_bytes(r);
  for (const Origin& o : origins) n += o.cents.capacity() * sizeof(o.cents[0]);
  for (const auto& ids : checks) n += ids.capacity() * sizeof(std::int64_t);
  for (const Employee& e : employees)
    for (const std::string* s : {&e.contract, &e.sector, &e.short_name, &e.hired_on, &e.terminated_on,
                                 &e.ferias_quitado_ate, &e.aviso_fim, &e.deslig_data})
      n += text_bytes(*s);
  return n;
}

// The read finishes before anything is stored, so one that throws leaves no entry and the next
// call tries again. The shared pointer keeps the facts alive for a caller that outlasts this
// object.
std::shared_ptr<const MonthFacts> Months::facts(const std::string& m) {
  for (const auto& [month, facts] : read_)
    if (month == m) return facts;
  return read_.emplace_back(m, read(m)).second;
}

// Takes the month through its state document, hence from_state.
std::shared_ptr<const MonthFacts> BookMonths::read(const std::string& m) {
  return std::make_shared<const MonthFacts>(MonthFacts::from_state(pr_.get_state(m)));
}

}  // namespace gestao
