// The page's own: a held item released by mistake given back to the month's preparation.
#include <fmt/format.h>

#include "common/errors.h"
#include "payroll/payroll.h"
#include "payroll/validation.h"
#include "server/http/write_routes.h"
#include "server/state.h"
#include "store/data_access.h"

namespace web {

// The items the release let count go back to the state the preparation gives them: held again
// while the person still does not count in the month, as if never released.
void post_plans_release_undo(Handler& h, const Query&) {
  const Json body = h._payload();
  const std::int64_t plan_id = payroll::integer(json_util::get(body, "plan_id"), "Plano");
  const std::string month = payroll::month(json_util::get(body, "month"));
  Payroll book = server::payroll();
  book.write([&](db::Connection& c) {
    book.assert_open(c, month);
    const int undone = c.run(
        "UPDATE scheduled_items SET state='posted',reason='',updated_at=? WHERE plan_id=? AND competence=? AND "
        "state='released'",
        {payroll::stamp(), plan_id, month});
    if (undone == 0) throw ValidationError("Não há item liberado para desfazer.");
    book._prepare(c, month);
    book.log(c, "Liberação desfeita", fmt::format("#{} | {}", plan_id, month));
  });
  h._json(ok_reply());
}

}  // namespace web
