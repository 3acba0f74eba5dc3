// Closing a month (its state frozen as a snapshot, negative nets carried into the next month)
// and reopening it within its deadline.
#include <fmt/format.h>

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/errors.h"
#include "common/json_text.h"
#include "payroll/constants.h"
#include "payroll/month_support.h"
#include "payroll/payroll.h"
#include "payroll/rows.h"
#include "payroll/validation.h"

namespace {

using payroll::append;
using payroll::object_with_room;

constexpr std::string_view NOT_CLOSED = "Esta competência não está fechada.";

/// Each person's net in the month (credits less everything else, an unknown rubric counting as
/// a debit), in the order of each person's first total in `entries`.
std::vector<std::pair<Json, std::int64_t>> nets_of(const Json& entries,
                                                   const std::unordered_map<std::string, std::string>& kinds) {
  std::vector<std::pair<Json, std::int64_t>> nets;
  std::unordered_map<std::int64_t, std::size_t> position;
  for (const Json& entry : entries) {
    const Json& eid = json_util::get(entry, "employee_id");
    auto [it, fresh] = position.emplace(payroll::row_int(entry, "employee_id"), nets.size());
    if (fresh) nets.emplace_back(eid, 0);
    auto kind = kinds.find(std::string(payroll::row_text(entry, "rubric")));
    const bool credit = kind != kinds.end() && kind->second == "credit";
    const std::int64_t cents = payroll::row_int(entry, "cents");
    nets[it->second].second += credit ? cents : -cents;
  }
  return nets;
}

/// The moment after which a month closed at `closed_at` can no longer be reopened, as a reading
/// of the clock the closing was stamped with.
wallclock::StoredTime reopening_deadline(const std::string& closed_at) {
  auto closed = wallclock::read_iso(closed_at);
  if (!closed) throw std::runtime_error("unreadable closing time: " + closed_at);
  wallclock::StoredTime deadline = *closed;
  deadline.wall += payroll::PRAZO_REABERTURA_DIAS * wallclock::MICROS_PER_DAY;
  deadline.date = wallclock::date_of_wall(deadline.wall);  // days of 24 hours: the offset never shifts
  return deadline;
}

/// The current reading of the clock `deadline` was given in: its own offset, or the local
/// wall-clock time when the stored closing time carried none.
std::int64_t now_as_read_by(const wallclock::StoredTime& deadline) {
  const auto now = wallclock::now();
  return deadline.utc_offset_seconds ? wallclock::wall_at_offset(now, *deadline.utc_offset_seconds)
                                     : wallclock::local_wall(now);
}

/// "DD/MM/YYYY HH:MM" of a reading; the seconds are cut off.
std::string day_and_minute(const wallclock::StoredTime& t) {
  const std::int64_t minutes = (t.wall - calendar::days_from_civil(t.date) * wallclock::MICROS_PER_DAY) / 60000000;
  return fmt::format("{:02d}/{:02d}/{:04d} {:02d}:{:02d}", t.date.day, t.date.month, t.date.year, minutes / 60,
                     minutes % 60);
}

}  // namespace

Json Payroll::close(const Json& value) const {
  const std::string m = payroll::month(value);
  std::lock_guard<std::recursive_mutex> guard(lock);
  prepare(m);
  Json s = get_state(m);
  if (json_util::is_true(json_util::get(s, "closed"))) return Json{{"ok", true}, {"already_closed", true}};
  backup("antes_fechamento");

  db(true, [&](Connection& c) {
    assert_open(c, m);
    const auto nets = nets_of(json_util::get(s, "entries"), kinds);
    const std::string next = payroll::next_month(m);  // December 2199 has no following month

    Json carried = Json::array();
    for (const auto& [eid, net] : nets) {
      if (net >= 0) continue;
      Json balance = object_with_room(3);
      append(balance, "employee_id", eid);
      append(balance, "cents", -net);
      append(balance, "destino", next);
      carried.push_back(std::move(balance));
    }
    if (!carried.empty()) assert_open(c, next);

    c.run("DELETE FROM saldos_negativos WHERE origem=?", {m});
    for (const Json& balance : carried)
      c.run("INSERT INTO saldos_negativos(employee_id,origem,destino,cents,criado) VALUES(?,?,?,?,?)",
            {payroll::row_int(balance, "employee_id"), m, next, payroll::row_int(balance, "cents"), payroll::stamp()});
    const std::size_t n = carried.size();
    append(s, "saldos_transportados", std::move(carried));
    c.run("INSERT INTO month_closures(competence,snapshot,closed_at) VALUES(?,?,?)",
          {m, json_text::dumps(s), payroll::stamp()});

    std::string detail = m + " | retrato imutável dos valores e cadastros";
    if (n > 0) detail += fmt::format(" | {} saldo(s) negativo(s) levado(s) para {}", n, next);
    log(c, "Folha fechada", detail);
  });
  return Json{{"ok", true}};
}

Json Payroll::reopen(const Json& value) const {
  const std::string m = payroll::month(value);
  auto closed_at = db(false, [&](Connection& c) {
    return c.text_value("SELECT closed_at FROM month_closures WHERE competence=?", {m});
  });
  if (!closed_at) throw Conflict(std::string(NOT_CLOSED));
  const wallclock::StoredTime deadline = reopening_deadline(*closed_at);
  if (now_as_read_by(deadline) > deadline.wall)
    throw Conflict(fmt::format("Prazo de reabertura encerrado: a competência só pode ser reaberta até {} dias após o "
                               "fechamento (até {}).",
                               payroll::PRAZO_REABERTURA_DIAS, day_and_minute(deadline)));

  std::lock_guard<std::recursive_mutex> guard(lock);
  backup("antes_reabertura");
  db(true, [&](Connection& c) {
    // Read again under the lock: a reopening that raced this one may have removed the closure.
    if (!c.int_value("SELECT 1 FROM month_closures WHERE competence=?", {m})) throw Conflict(std::string(NOT_CLOSED));
    if (c.int_value("SELECT 1 FROM saldos_negativos s JOIN month_closures f ON f.competence=s.destino WHERE "
                    "s.origem=?",
                    {m}))
      throw Conflict(
          "O mês seguinte já foi fechado com o saldo negativo desta competência. Reabra o mês seguinte primeiro.");
    c.run("DELETE FROM saldos_negativos WHERE origem=?", {m});
    c.run("DELETE FROM month_closures WHERE competence=?", {m});
    log(c, "Folha reaberta", m + " | edição liberada expressamente");
  });
  return Json{{"ok", true}};
}
