#pragma once
// A world for the advance tests: an employee, advances with their items inserted directly, and
// readers of what the moves and operations stored.
#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"
#include "support/month_records.h"

namespace testsupport {

class AdvanceTest : public MonthTest {
 protected:
  AdvanceTest() { ana = insert_employee("1234", "Ana"); }

  /// An advance of Ana with one item per (month, cents), installments 1..n of n.
  std::int64_t advance(const std::vector<std::pair<std::string, std::int64_t>>& items) {
    const std::int64_t id = plan(ana, "vale", "installment", items.front().first, items.back().first, 0);
    std::int64_t no = 0;
    for (const auto& [comp, cents] : items)
      item(id, comp, cents, ++no, static_cast<std::int64_t>(items.size()));
    return id;
  }

  /// Each stored item of the plan as "no competence cents state[/reason] <comp_original",
  /// by installment number, then month.
  std::vector<std::string> items_of(std::int64_t plan_id) {
    std::vector<std::string> out;
    for (const Json& r : connect().rows("SELECT * FROM scheduled_items WHERE plan_id=? ORDER BY installment_no,"
                                        "competence",
                                        {plan_id})) {
      std::string reason = r["reason"].get<std::string>();
      out.push_back(std::to_string(r["installment_no"].get<std::int64_t>()) + " " +
                    r["competence"].get<std::string>() + " " + std::to_string(r["cents"].get<std::int64_t>()) + " " +
                    r["state"].get<std::string>() + (reason.empty() ? "" : "/" + reason) + " <" +
                    r["comp_original"].get<std::string>());
    }
    return out;
  }

  std::string end_month(std::int64_t plan_id) {
    return connect().text_value("SELECT end_month FROM plans WHERE id=?", {plan_id}).value_or("?");
  }

  std::string last_audit() {
    auto row = connect().row("SELECT action,detail FROM audits ORDER BY id DESC LIMIT 1");
    return row ? (*row)["action"].get<std::string>() + ": " + (*row)["detail"].get<std::string>() : "";
  }

  void close(const std::string& m) { close_with(m, Json::object(), "2024-05-31T10:00:00-03:00"); }

  std::int64_t ana = 0;
};

}  // namespace testsupport
