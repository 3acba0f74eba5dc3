/*
 * Works out how a vacation shifts the planned values of the months it touches. PlanIndex loads
 * plans and their items with two queries and then answers month by month from memory;
 * vacation_calculation walks the months, sets each planned value against the days worked and
 * collects adjustments. Debits due after the payment month are brought forward to it, credits of a
 * month wholly on vacation are paid with it, and credits of a partly worked month are reduced in
 * proportion. An amount moved between months is written as two adjustments that cancel out.
 * Nothing is stored here: the result is a JSON object for the caller.
 */
#include "payroll/vacation_adjustments.h"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>

#include "common/calendar.h"
#include "common/json_text.h"
#include "common/rounding.h"
#include "payroll/payroll.h"
#include "payroll/validation.h"

namespace payroll {

namespace {

// The employee ids are bound as one JSON array, so one statement serves any number of them.
constexpr const char* PLANS_OF =
    "SELECT id,employee_id,rubric,kind,start_month,end_month,amount_cents,cancelled_from FROM plans WHERE "
    "employee_id IN (SELECT value FROM json_each(?)) AND start_month<=? AND (end_month='' OR end_month>=?) ORDER BY id";
// The items of the plans found, through the items' unique index on (plan, month, installment):
// only the rows kept are read, in the table's order. In the index's order each plan would go over
// the pages of every month it has items in, and the next plan over the same pages again.
constexpr const char* ITEMS_OF =
    "SELECT plan_id,competence,cents,installment_no,installment_total,state FROM scheduled_items WHERE id IN (SELECT "
    "id FROM scheduled_items WHERE plan_id IN (SELECT value FROM json_each(?)) AND competence BETWEEN ? AND ?)";

// Every other state runs, so a released item counts again.
bool counts(std::string_view state) { return state != "cancelled" && state != "held"; }

// Start and end months are included, but cancelled_from is the first month that no longer runs: a
// cut at 2024-05 leaves 2024-04 live and stops 2024-05.
bool live_in(std::string_view comp, const std::string& start, const std::string& end, const std::string& cancelled) {
  return start <= comp && (end.empty() || end >= comp) && (cancelled.empty() || cancelled > comp);
}

Json occurrence(std::int64_t plan_id, const std::string& rubric, const std::unordered_map<std::string, std::string>& kinds,
                const std::string& tipo, std::int64_t cents, std::string label) {
  Json o = object_with_room(6);
  append(o, "plan_id", plan_id);
  append(o, "rubric", rubric);
  // A rubric without a known kind gets null, which vacation_calculation handles on its credit
  // side, since only "debit" is tested there.
  auto kind = kinds.find(rubric);
  append(o, "kind", kind == kinds.end() ? Json(nullptr) : Json(kind->second));
  append(o, "tipo", tipo);
  append(o, "cents", cents);
  append(o, "label", std::move(label));
  return o;
}

// The amount is signed and relative to the rubric: a positive value on a debit rubric raises the
// debit of that month, a negative one lowers it.
Json adjustment(std::string_view competence, const Json& rubric, std::int64_t cents, std::string label) {
  Json a = object_with_room(4);
  append(a, "competence", std::string(competence));
  append(a, "rubric", rubric);
  append(a, "cents", cents);
  append(a, "label", std::move(label));
  return a;
}

// The occurrence with the keys an entry of one of the calculation's lists appends.
Json entry(const Json& o, std::string_view competence) {
  // Four is the most that gets appended: the month here, then "dias", "total" and "proporcional"
  // for a partly worked month.
  Json e = copy_with_room(o, 4);
  append(e, "competence", std::string(competence));
  return e;
}

// Returns the days of the month outside the vacation and the total they are measured against: the
// calendar length for "mes", otherwise 30.
std::pair<int, int> worked_days(std::string_view comp, std::string_view ini, std::string_view fim,
                                std::string_view base) {
  // Must run before the digits are read, as they are taken by position with no check of their own.
  require_month(comp);
  int year = (comp[0] - '0') * 1000 + (comp[1] - '0') * 100 + (comp[2] - '0') * 10 + (comp[3] - '0');
  int month = (comp[5] - '0') * 10 + (comp[6] - '0');
  int ultimo = calendar::days_in_month(year, month);
  // One buffer serves the whole month: the lambda overwrites its last two digits, giving a full
  // date that compares as text with the vacation's first and last day.
  std::string day = std::string(comp) + "-00";
  auto on_vacation = [&](int d) {
    day[8] = static_cast<char>('0' + d / 10);
    day[9] = static_cast<char>('0' + d % 10);
    return ini <= day && day <= fim;
  };
  int worked = 0;
  if (base == "mes") {
    for (int d = 1; d <= ultimo; ++d) worked += on_vacation(d) ? 0 : 1;
    return {worked, ultimo};
  }
  // A commercial month has 30 days: day 31 never counts, and a short February that ends
  // worked is filled up to 30.
  for (int d = 1; d <= std::min(ultimo, 30); ++d) worked += on_vacation(d) ? 0 : 1;
  // With 28 days and a vacation from the 1st to the 10th, 18 worked days become 20 of 30. With a
  // vacation from the 10th to the 28th, the 9 days before it stay 9 of 30.
  if (ultimo < 30 && !on_vacation(ultimo)) worked += 30 - ultimo;
  return {worked, 30};
}

}  // namespace

PlanIndex PlanIndex::of_employees(db::Connection& c, const std::vector<std::int64_t>& ids, std::string_view first,
                                  std::string_view last) {
  PlanIndex index;
  if (ids.empty()) return index;
  const std::string id_list = json_text::dumps(Json(ids));
  // Positions are kept instead of pointers, since a list moves its plans when it grows.
  std::unordered_map<std::int64_t, std::pair<std::int64_t, std::size_t>> where;  // plan id → employee, index
  std::vector<std::int64_t> plan_ids;
  // The bound months are crossed on purpose: a plan overlaps the range when it starts by `last`
  // and ends no earlier than `first`.
  auto plans = c.query(PLANS_OF, {id_list, last, first});
  while (plans.executeStep()) {
    Plan p;
    p.id = plans.getColumn(0).getInt64();
    std::int64_t employee_id = plans.getColumn(1).getInt64();
    p.rubric = plans.getColumn(2).getString();
    p.kind = plans.getColumn(3).getString();
    p.start_month = plans.getColumn(4).getString();
    p.end_month = plans.getColumn(5).getString();
    p.amount_cents = plans.getColumn(6).getInt64();
    p.cancelled_from = plans.getColumn(7).getString();
    // The list's size is read before the push below, so it is the position the new plan will take.
    auto& list = index.by_employee_[employee_id];
    where.emplace(p.id, std::pair{employee_id, list.size()});
    plan_ids.push_back(p.id);
    list.push_back(std::move(p));
  }
  if (plan_ids.empty()) return index;
  auto items = c.query(ITEMS_OF, {json_text::dumps(Json(plan_ids)), first, last});
  while (items.executeStep()) {
    auto it = where.find(items.getColumn(0).getInt64());
    if (it == where.end()) continue;
    Plan& plan = index.by_employee_[it->second.first][it->second.second];
    plan.items.push_back(Item{items.getColumn(1).getString(), items.getColumn(2).getInt64(),
                              items.getColumn(3).getInt64(), items.getColumn(4).getInt64(),
                              items.getColumn(5).getString()});
  }
  // By month, then installment: the items' unique key within a plan, so the order is total.
  for (auto& listed : index.by_employee_)
    for (Plan& plan : listed.second)
      std::sort(plan.items.begin(), plan.items.end(), [](const Item& a, const Item& b) {
        return std::tie(a.competence, a.installment_no) < std::tie(b.competence, b.installment_no);
      });
  return index;
}

// Gives the values that run in one month, in order of plan id. The index must have been loaded for
// a range that includes the month; outside it, installments would be absent and recurring values
// would fall back to the plan's amount.
std::vector<Json> PlanIndex::occurrences(std::int64_t eid, std::string_view comp, const RubricLabels& labels,
                                         const std::unordered_map<std::string, std::string>& kinds) const {
  std::vector<Json> out;
  auto found = by_employee_.find(eid);
  if (found == by_employee_.end()) return out;
  for (const Plan& plan : found->second) {
    // The index was selected for a whole range of months, so a plan in it may still not run in
    // this one, and cancellation is tested only here.
    if (!live_in(comp, plan.start_month, plan.end_month, plan.cancelled_from)) continue;
    std::string base = labels(plan.rubric);
    if (plan.kind == "installment") {
      // Each installment is an occurrence of its own: two that share a month give two, and a month
      // without items gives none.
      for (const Item& item : plan.items)
        if (item.competence == comp && counts(item.state))
          out.push_back(occurrence(plan.id, plan.rubric, kinds, plan.kind, item.cents,
                                   fmt::format("{} {}/{}", base, item.installment_no, item.installment_total)));
      continue;
    }
    // A recurring value held or cancelled in the month does not run in it; an unprepared
    // month (no item yet) runs with the plan's amount.
    const Item* first = nullptr;
    // One held or cancelled item stops the plan for the month, even when another item of that
    // month would count.
    bool stopped = false;
    for (const Item& item : plan.items) {
      if (item.competence != comp) continue;
      if (!counts(item.state))
        stopped = true;
      else if (!first)
        first = &item;
    }
    if (stopped) continue;
    // The amount of a prepared item takes precedence over the plan's current amount.
    out.push_back(occurrence(plan.id, plan.rubric, kinds, plan.kind, first ? first->cents : plan.amount_cents, base));
  }
  return out;
}

std::vector<std::string> vacation_months(const Json& f) {
  std::string_view paid = row_text(f, "competencia");
  std::string_view start = slice(row_text(f, "inicio"), 0, 7);
  std::string_view end = slice(row_text(f, "fim"), 0, 7);
  std::vector<std::string> out;
  // Starts at the payment month when that comes first: paid in 2024-04 for a vacation from
  // 2024-05-20 to 2024-06-08 gives April, May and June. Paid after the vacation's last month, the
  // list still ends with that last month.
  std::string comp(std::min(paid, start));
  while (comp <= end) {
    out.push_back(comp);
    // Leaves before next_month is asked for a month past the end.
    if (comp == end) break;
    comp = next_month(comp);
  }
  return out;
}

// `plans` must cover every month that vacation_months gives for `f`, as _calc_ferias arranges.
Json vacation_calculation(const Json& f, std::string_view base, const PlanIndex& plans, const RubricLabels& labels,
                          const std::unordered_map<std::string, std::string>& kinds) {
  const std::int64_t eid = row_int(f, "employee_id");
  const std::string_view ini = row_text(f, "inicio");
  const std::string_view fim = row_text(f, "fim");
  const std::string_view paid = row_text(f, "competencia");
  const std::string paid_label = month_label(paid);
  const std::vector<std::string> months = vacation_months(f);

  Json ajustes = Json::array(), debitos = Json::array(), antecipados = Json::array(), proporcionais = Json::array();
  std::int64_t debitos_cents = 0, antecipados_cents = 0;
  for (const std::string& comp : months) {
    auto [worked, total] = worked_days(comp, ini, fim, base);
    for (Json& o : plans.occurrences(eid, comp, labels, kinds)) {
      const Json rubric = o["rubric"];
      const std::int64_t cents = o["cents"].get<std::int64_t>();
      const std::string label = o["label"].get<std::string>();
      const bool later = comp > paid;
      if (o["kind"] == "debit") {
        // Debits of months before the payment month stay where they are. Those of the payment
        // month are listed and deducted but need no adjustment, as they already fall in it.
        if (comp >= paid) {
          Json d = entry(o, comp);
          append(d, "antecipado", later);
          debitos.push_back(std::move(d));
          debitos_cents += cents;
        }
        // A debit of 5000 in June with payment in May gives +5000 in May and -5000 in June.
        if (later) {
          ajustes.push_back(
              adjustment(paid, rubric, cents, fmt::format("{} de {} (antecipado nas férias)", label, month_label(comp))));
          ajustes.push_back(
              adjustment(comp, rubric, -cents, fmt::format("{}: já descontado nas férias ({})", label, paid_label)));
        }
      } else if (worked == 0) {
        // A credit of the payment month itself is listed too, but it moves nowhere and is left out
        // of the sum.
        antecipados.push_back(entry(o, comp));
        if (comp != paid) {
          antecipados_cents += cents;
          ajustes.push_back(
              adjustment(paid, rubric, cents, fmt::format("{} de {} (antecipado nas férias)", label, month_label(comp))));
          ajustes.push_back(adjustment(comp, rubric, -cents, label + ": pago antecipado nas férias"));
        }
      } else if (worked < total) {
        // Multiplying before dividing leaves a single rounding. For 100000 cents and 20 of 30 days
        // the share is 66667, so the adjustment is -33333.
        const std::int64_t prop = rounding::half_even(cents * worked, total);
        Json p = entry(o, comp);
        append(p, "dias", worked);
        append(p, "total", total);
        append(p, "proporcional", prop);
        proporcionais.push_back(std::move(p));
        ajustes.push_back(
            adjustment(comp, rubric, prop - cents, fmt::format("{}: proporcional {}/{} (férias)", label, worked, total)));
      }
    }
  }

  const std::string start_month(slice(ini, 0, 7));
  // A payment month before the vacation has no vacation day in it and takes 30 without counting.
  const int saida = paid >= start_month ? worked_days(paid, ini, fim, base).first : 30;
  // Reduced credits do not enter here; they act only through their adjustments. With 400000 gross,
  // 50000 deducted, 30000 in debits and 20000 in early credits, the net is 340000.
  const std::int64_t liquido =
      row_int(f, "bruto_cents") - row_int(f, "desc_cents") - debitos_cents + antecipados_cents;

  Json calc = object_with_room(10);
  append(calc, "ajustes", std::move(ajustes));
  append(calc, "debitos", std::move(debitos));
  append(calc, "creditos_antecipados", std::move(antecipados));
  append(calc, "creditos_proporcionais", std::move(proporcionais));
  append(calc, "competencias", months);
  append(calc, "dias_trabalhados_saida", saida);
  append(calc, "base", std::string(base));
  append(calc, "liquido_cents", liquido);
  append(calc, "debitos_cents", debitos_cents);
  append(calc, "antecipados_cents", antecipados_cents);
  return calc;
}

}  // namespace payroll

std::optional<std::string> payroll::stored_base(std::string_view value) {
  // A JSON-quoted value reads as its bare text; nothing else is cleaned.
  const std::size_t first = value.find_first_not_of('"');
  // A text made only of quotes becomes empty and is refused below like any other unknown value.
  value = first == std::string_view::npos ? std::string_view()
                                           : value.substr(first, value.find_last_not_of('"') - first + 1);
  if (value == "30" || value == "mes") return std::string(value);
  return std::nullopt;
}

// A missing setting and one that stored_base refuses both end up as "30".
std::string Payroll::_base_ferias(Connection& c) const {
  // Read on the book's own connection: the book knows the settings table, not the live store.
  return payroll::stored_base(c.text_value("SELECT value FROM settings WHERE key='ferias_base'").value_or("30"))
      .value_or("30");
}

std::pair<int, int> Payroll::_dias_comp(std::string_view comp, std::string_view ini, std::string_view fim,
                                        std::string_view base) {
  return payroll::worked_days(comp, ini, fim, base);
}

Json Payroll::_ocorrencias(Connection& c, std::int64_t eid, std::string_view comp) const {
  // Checked before the query, where a malformed month would simply compare as text.
  payroll::require_month(comp);
  auto index = payroll::PlanIndex::of_employees(c, {eid}, comp, comp);
  return index.occurrences(eid, comp, payroll::RubricLabels(rubrics), kinds);
}

Json Payroll::_calc_ferias(Connection& c, const Json& f, std::string_view base) const {
  std::vector<std::string> months = payroll::vacation_months(f);
  // front() and back() on an empty list are undefined, so a vacation without months gets an empty
  // index. Otherwise the list is in ascending order and its two ends bound the range to load.
  payroll::PlanIndex index = months.empty() ? payroll::PlanIndex()
                                            : payroll::PlanIndex::of_employees(c, {payroll::row_int(f, "employee_id")},
                                                                               months.front(), months.back());
  return payroll::vacation_calculation(f, base, index, payroll::RubricLabels(rubrics), kinds);
}
