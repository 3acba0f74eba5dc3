// The calendar of a month: the personnel department's dated events that fall on its days.
#include <algorithm>
#include <tuple>

#include "gestao/gestao.h"
#include "gestao/support.h"
#include "payroll/validation.h"

namespace gestao {

namespace {

constexpr std::string_view SEP = " · ";

struct Event {
  std::string data, tipo, texto;
  Json employee_id;
};

// Collects the events that fall within the month; any other day is dropped without notice.
class Events {
 public:
  Events(std::string first, std::string last) : first_(std::move(first)), last_(std::move(last)) {}

  void add(std::string data, std::string_view tipo, std::string texto, Json eid = nullptr) {
    if (data < first_ || data > last_) return;
    events_.push_back({std::move(data), std::string(tipo), std::move(texto), std::move(eid)});
  }

  // By day, then kind, by code point; events alike in both keep the order they were made in.
  Json sorted() && {
    std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) {
      return std::tie(a.data, a.tipo) < std::tie(b.data, b.tipo);
    });
    Json out = Json::array();
    for (Event& e : events_) {
      Json ev = object_with_room(4);
      append(ev, "data", std::move(e.data));
      append(ev, "tipo", std::move(e.tipo));
      append(ev, "texto", std::move(e.texto));
      append(ev, "employee_id", std::move(e.employee_id));
      out.push_back(std::move(ev));
    }
    return out;
  }

 private:
  const std::string first_, last_;
  std::vector<Event> events_;
};

std::string with_name(std::string_view text, std::string_view name) {
  std::string out(text);
  out += SEP;
  out += name;
  return out;
}

}  // namespace

Json calendario(db::Connection& c, std::string_view month, const std::vector<Employee>& employees,
                calendar::Date hoje) {
  const std::string m(month);
  auto [first, last] = payroll::boundaries(m);
  const calendar::Date last_day = stored_date(last);
  Events events(first, last);
  const ShortNames name(employees);

  // Vacations that overlap the month: the start and the return each stand on their own, so a
  // vacation begun last month still shows its return, and one ending on the last day its start.
  auto vacations = c.query("SELECT employee_id,inicio,fim FROM ferias WHERE ativo=1 AND inicio<=? AND fim>=? ORDER BY id",
                           {last, first});
  while (vacations.executeStep()) {
    const std::int64_t eid = vacations.getColumn(0).getInt64();
    const std::string inicio = vacations.getColumn(1).getString();
    const calendar::Date fim = stored_date(vacations.getColumn(2).getString());
    events.add(inicio, "ferias", with_name("Início das férias", name(eid)), eid);
    events.add(calendar::format(plus_days(fim, 1)), "retorno", with_name("Retorno de férias", name(eid)), eid);
  }

  for (const Employee& e : employees) {
    const Json& id = e.id;
    const std::string_view short_name = e.short_name;
    if (!e.aviso_fim.empty()) events.add(e.aviso_fim, "aviso", with_name("Último dia do aviso prévio", short_name), id);
    // With a notice, its last day is the date the department acts on; the termination date
    // itself is shown only for terminations without notice.
    if (!e.deslig_data.empty() && e.aviso_fim.empty())
      events.add(e.deslig_data, "desligamento", with_name("Desligamento", short_name), id);
    if (!e.hired_on.empty() && e.active && e.terminated_on.empty()) {
      const calendar::Date hired = stored_date(e.hired_on);
      const int years = last_day.year - hired.year;
      if (years >= 1 && hired.month == last_day.month) {
        // A hire on 29 February is remembered on the 28th in the years without it.
        const calendar::Date day{last_day.year, last_day.month, std::min(hired.day, last_day.day)};
        events.add(calendar::format(day), "casa", std::to_string(years) + with_name(" ano(s) de empresa", short_name), id);
      }
    }
  }

  for (const Json& item : periodos(c, employees, hoje)) {
    const std::int64_t eid = row_int(item, "employee_id");
    for (const Json& p : row_list(item, "periodos")) {
      const std::string_view s = row_text(p, "situacao");
      if (s == "vencendo" || s == "a_gozar" || s == "vencido")
        events.add(std::string(row_text(p, "concessivo_fim")), "ferias_limite",
                   with_name("Prazo final para conceder férias", name(eid)), eid);
    }
  }

  // An installment plan's last installment is its latest item still to be paid or held: a
  // cancellation from some month on moves it back to the last month that keeps an item. Only
  // plans with an item in the month can end in it, so the month's index narrows the scan.
  auto last_installments = c.query(
      "SELECT p.employee_id FROM plans p JOIN scheduled_items i ON i.plan_id=p.id WHERE p.kind='installment' AND "
      "i.state<>'cancelled' AND p.id IN (SELECT plan_id FROM scheduled_items WHERE competence=?) GROUP BY p.id "
      "HAVING MAX(i.competence)=? ORDER BY p.id",
      {m, m});
  while (last_installments.executeStep()) {
    const std::int64_t eid = last_installments.getColumn(0).getInt64();
    events.add(last, "parcela", with_name("Última parcela de vale", name(eid)), eid);
  }

  events.add(last, "fechamento", "Conferir e fechar a competência " + payroll::month_label(m));

  Json out = object_with_room(2);
  append(out, "month", m);
  append(out, "eventos", std::move(events).sorted());
  return out;
}

Json calendario(const Payroll&, db::Connection& c, const Json& state, calendar::Date hoje) {
  return calendario(c, row_text(state, "month"), employees_of(json_util::get(state, "employees")), hoje);
}

}  // namespace gestao
