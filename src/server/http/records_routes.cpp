// The working month, a new employee and a column of manual values (as sent, or checked against
// what the page showed).
#include <mutex>

#include "server/http/write_routes.h"
#include "server/names.h"
#include "server/state.h"
#include "store/data_access.h"

namespace web {

// The month is prepared before it is recorded: a preparation that fails leaves the working
// month as it was. The two writes take MUTEX one after the other, never nested.
void post_month(Handler& h, const Query&) {
  Json body = h._payload();
  const std::string m = server::validate_month(json_util::get(body, "month"));
  server::payroll().prepare(Json(m));
  server::writing([&](db::Connection& c) { server::_set_setting(c, "current_month", m); });
  Json reply = ok_reply();
  reply["month"] = m;
  h._json(reply);
}

// Always a new employee: an `id` in the body has no effect (updates go through PUT).
void post_employees(Handler& h, const Query&) {
  Payroll book = server::payroll();
  Json body = h._payload();
  h._json(book.save_employee(body));
}

void post_entries_bulk(Handler& h, const Query&) {
  Payroll book = server::payroll();
  Json body = h._payload();
  h._json(book.save_manual(body));
}

// The page's own: the same column saved only over the values the page showed.
void post_entries_checked(Handler& h, const Query&) {
  Payroll book = server::payroll();
  Json body = h._payload();
  h._json(book.save_manual_checked(body));
}

}  // namespace web
