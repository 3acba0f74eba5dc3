#include "server/http/start_view.h"

#include <algorithm>
#include <set>
#include <string>

#include "common/clock.h"
#include "payroll/constants.h"
#include "payroll/validation.h"
#include "store/data_access.h"

namespace web {

namespace {


/// The first month from `from` on that `closed` does not hold, or null past payroll::LAST_MONTH. The
/// closures are read once, so a long run of closed months costs no more than a short one.
Json first_open_from(std::string from, const std::set<std::string, std::less<>>& closed) {
  while (closed.contains(from)) {
    if (from >= payroll::LAST_MONTH) return nullptr;
    from = payroll::next_month(from);
  }
  return from;
}

}  // namespace

Json start_view() {
  const std::string today = wallclock::format_local(wallclock::now(), "%Y-%m");
  return server::database([&](db::Connection& c) {
    const db::ReadTransaction one_version(c);
    // The setting is written only as a valid month; a database edited by hand may hold anything,
    // and then the page works in the calendar month, as a fresh database would.
    std::string working = server::_setting(c, "current_month").value_or("");
    if (!payroll::is_month(working)) working = today;

    std::set<std::string, std::less<>> closed;
    auto stmt = c.query("SELECT competence FROM month_closures WHERE competence>=?", {std::min(working, today)});
    while (stmt.executeStep()) closed.insert(stmt.getColumn(0).getString());

    const bool open = !closed.contains(working);
    Json open_month = working;
    if (!open) {
      // Any open month's state holds the records as stored now; the calendar month, when later
      // than the one after the working month, is the one being worked, so the search begins there.
      open_month = working >= payroll::LAST_MONTH ? Json(nullptr)
                                         : first_open_from(std::max(payroll::next_month(working), today), closed);
    }

    Json statuses = Json::object();
    for (const auto& [id, label] : payroll::STATUSES) statuses[std::string(id)] = label;
    Json internal = Json::array();
    for (std::string_view id : payroll::RUBRICAS_INTERNAS) internal.push_back(id);

    const Payroll book(server::DB, server::rubricas(c), server::MUTEX);
    Json view = Json::object();
    view["mes"] = working;
    view["aberto"] = open;
    view["mes_aberto"] = std::move(open_month);
    view["rubricas"] = book.rubrics;
    view["rubricas_internas"] = std::move(internal);
    view["situacoes"] = std::move(statuses);
    view["prazo_reabertura_dias"] = payroll::PRAZO_REABERTURA_DIAS;
    return view;
  });
}

}  // namespace web
