// Cancelling a plan from a month on and releasing held items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/payroll.h"
#include "payroll/validation.h"
#include "support/month_records.h"
#include "support/refusal.h"

namespace {

using testsupport::message_of;

const std::string MONTH(payroll::MSG_COMPETENCIA);
const std::string CLOSED = "CONFLICT: Competência fechada. Reabra a folha antes de alterar valores.";
const std::string CLOSED_RANGE =
    "CONFLICT: Há competência fechada nesse intervalo. Cancele a partir de uma competência posterior.";
const std::string NOTHING_HELD = "Não há parcela retida para liberar.";
const std::string LATER = "2024-06-01T09:00:00-03:00";

class PlanItems : public testsupport::MonthTest {
 protected:
  void SetUp() override {
    ana = insert_employee("1", "Ana");
    vale = installments(ana, "vale", "2024-03", 6, 500);  // 2024-03 to 2024-08
  }

  Json cancel(const Json& plan_id, const Json& from) {
    return book().cancel_plan({{"plan_id", plan_id}, {"from_month", from}});
  }
  Json release(const Json& plan_id, const Json& month) {
    return book().release_item({{"plan_id", plan_id}, {"month", month}});
  }
  void close(const std::string& m) { close_with(m, Json::object(), "2024-05-31T10:00:00-03:00"); }

  /// "competence state" of each of the plan's items, by month.
  std::vector<std::string> states(std::int64_t plan_id) {
    std::vector<std::string> out;
    for (const Json& row : connect().rows(
             "SELECT competence,state FROM scheduled_items WHERE plan_id=? ORDER BY competence,installment_no",
             {plan_id}))
      out.push_back(row["competence"].get<std::string>() + " " + row["state"].get<std::string>());
    return out;
  }
  std::string cut(std::int64_t plan_id) {
    return connect().text_value("SELECT cancelled_from FROM plans WHERE id=?", {plan_id}).value_or("?");
  }
  /// A fresh advance whose installments all lie in 2024-05, stored in this order with these states.
  std::int64_t advance_in_may(const std::vector<const char*>& stored) {
    std::int64_t id = plan(ana, "vale", "installment", "2024-05", "2024-05", 100);
    for (std::size_t i = 0; i < stored.size(); ++i) {
      const std::string state = stored[i];
      item(id, "2024-05", 100, static_cast<std::int64_t>(i + 1), static_cast<std::int64_t>(stored.size()), state,
           state == "cancelled" ? "Cancelamento solicitado" : state == "held" ? "Inativo" : "");
    }
    return id;
  }
  std::string last_audit() {
    auto row = connect().row("SELECT action,detail FROM audits ORDER BY id DESC LIMIT 1");
    return row ? (*row)["action"].get<std::string>() + ": " + (*row)["detail"].get<std::string>() : "";
  }

  std::int64_t ana = 0, vale = 0;
};

TEST_F(PlanItems, RefusesBadRequestsInOrderAndChangesNothing) {
  close("2024-04");
  const std::string before = dump();
  struct Case {
    Json plan_id;
    Json month;
    std::string cancel_message;
    std::string release_message;
  } cases[] = {
      {"1", "2024-05", "Plano inválido.", "Plano inválido."},
      {true, "2024-05", "Plano inválido.", "Plano inválido."},
      {0, "bad", "Plano inválido.", "Plano inválido."},
      {nullptr, "2024-05", "Plano inválido.", "Plano inválido."},
      {1.0, "2024-05", "Plano inválido.", "Plano inválido."},
      {vale, "05/2024", MONTH, MONTH},
      {vale, nullptr, MONTH, MONTH},
      // The month is checked before the plan: even a missing plan meets the closed month first.
      {999, "2024-04", CLOSED, CLOSED},
      {999, "2024-05", "Programação não encontrada.", NOTHING_HELD},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message_of([&] { cancel(c.plan_id, c.month); }), c.cancel_message) << c.plan_id << " " << c.month;
    EXPECT_EQ(message_of([&] { release(c.plan_id, c.month); }), c.release_message) << c.plan_id << " " << c.month;
  }
  // Absent keys are refused like wrong ones.
  EXPECT_EQ(message_of([&] { book().cancel_plan(Json::object()); }), "Plano inválido.");
  EXPECT_EQ(message_of([&] { book().release_item({{"plan_id", vale}}); }), MONTH);
  EXPECT_EQ(dump(), before);
}

TEST_F(PlanItems, CancelsFromTheMonthOnAndNeverMovesTheCutLater) {
  clock.at = wallclock::from_local(2024, 6, 1, 9, 0, 0);
  EXPECT_EQ(cancel(vale, "2024-06"), (Json{{"ok", true}}));
  EXPECT_EQ(cut(vale), "2024-06");
  EXPECT_EQ(states(vale), (std::vector<std::string>{"2024-03 posted", "2024-04 posted", "2024-05 posted",
                                                    "2024-06 cancelled", "2024-07 cancelled", "2024-08 cancelled"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM scheduled_items WHERE reason='Cancelamento solicitado' AND updated_at='" +
                  LATER + "'"),
            3);
  EXPECT_EQ(last_audit(), "Programação encerrada: #" + std::to_string(vale) + " | a partir de 2024-06; anteriores "
                          "preservadas");

  // A later month keeps the earlier cut, and the audit names it.
  EXPECT_EQ(cancel(vale, "2024-08"), (Json{{"ok", true}}));
  EXPECT_EQ(cut(vale), "2024-06");
  EXPECT_EQ(states(vale)[3], "2024-06 cancelled");
  EXPECT_EQ(last_audit(), "Programação encerrada: #" + std::to_string(vale) + " | a partir de 2024-06; anteriores "
                          "preservadas");

  // An earlier month moves it back and cancels from there, whatever the items' states.
  connect().run("UPDATE scheduled_items SET state='held',reason='Inativo' WHERE plan_id=? AND competence='2024-04'",
                {vale});
  cancel(vale, "2024-04");
  EXPECT_EQ(cut(vale), "2024-04");
  EXPECT_EQ(states(vale), (std::vector<std::string>{"2024-03 posted", "2024-04 cancelled", "2024-05 cancelled",
                                                    "2024-06 cancelled", "2024-07 cancelled", "2024-08 cancelled"}));
}

TEST_F(PlanItems, CancellationOutsideThePlansMonthsAndAPreparationAfterIt) {
  // After the last item: only the cut is recorded.
  cancel(vale, "2024-10");
  EXPECT_EQ(cut(vale), "2024-10");
  EXPECT_EQ(count("SELECT COUNT(*) FROM scheduled_items WHERE state='cancelled'"), 0);
  // Before the first item: every item goes.
  cancel(vale, "2024-01");
  EXPECT_EQ(count("SELECT COUNT(*) FROM scheduled_items WHERE plan_id=" + std::to_string(vale) +
                  " AND state!='cancelled'"),
            0);

  // A cancelled recurring plan is no longer scheduled, and its cancelled item stays so.
  std::int64_t rent = plan(ana, "aluguel", "recurring", "2024-01", "", 800);
  book().prepare("2024-05");
  cancel(rent, "2024-05");
  book().prepare("2024-05");
  book().prepare("2024-06");
  EXPECT_EQ(states(rent), (std::vector<std::string>{"2024-05 cancelled"}));
}

TEST_F(PlanItems, AClosedMonthHoldingAnItemBlocksCancellingBeforeIt) {
  close("2024-05");
  close("2024-10");  // holds none of the plan's items
  const std::string before = dump();
  EXPECT_EQ(message_of([&] { cancel(vale, "2024-04"); }), CLOSED_RANGE);
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(message_of([&] { cancel(vale, "2024-06"); }), "");
  EXPECT_EQ(cut(vale), "2024-06");

  // An item already cancelled in the closed month does not block.
  std::int64_t other = installments(ana, "vale", "2024-05", 2, 300);
  connect().run("UPDATE scheduled_items SET state='cancelled' WHERE plan_id=? AND competence='2024-05'", {other});
  EXPECT_EQ(message_of([&] { cancel(other, "2024-04"); }), "");
}

TEST_F(PlanItems, ReleasesOnlyAMonthWithAHeldItem) {
  // The month's items of the plan, as stored; none of these sets holds a held item.
  const std::vector<std::vector<const char*>> cases = {
      {"posted"}, {"released"}, {"cancelled"}, {"posted", "cancelled"}, {"released", "posted"}};
  for (const auto& stored : cases) {
    std::int64_t id = advance_in_may(stored);
    const std::string before = dump();
    EXPECT_EQ(message_of([&] { release(id, "2024-05"); }), NOTHING_HELD) << stored.front();
    EXPECT_EQ(dump(), before) << stored.front();
  }
  EXPECT_EQ(message_of([&] { release(vale, "2024-09"); }), NOTHING_HELD);  // no item that month

  close("2024-04");
  connect().run("UPDATE scheduled_items SET state='held' WHERE plan_id=?", {vale});
  EXPECT_EQ(message_of([&] { release(vale, "2024-04"); }), CLOSED);
}

TEST_F(PlanItems, AHeldItemReleasesTheMonthsItemsButNotTheCancelledOnes) {
  struct Case {
    std::vector<const char*> stored;  // the month's installments, in the order they were stored
    std::vector<std::string> after;
  } cases[] = {
      // A posted installment moved into the month is released with the held one, listed
      // before or after it: a later preparation would otherwise hold it while on leave.
      {{"held", "posted"}, {"2024-05 released", "2024-05 released"}},
      {{"posted", "held"}, {"2024-05 released", "2024-05 released"}},
      // A cancelled one stays cancelled, even when it is the first the database lists.
      {{"cancelled", "held"}, {"2024-05 cancelled", "2024-05 released"}},
      {{"held", "cancelled", "released"}, {"2024-05 released", "2024-05 cancelled", "2024-05 released"}},
  };
  clock.at = wallclock::from_local(2024, 6, 1, 9, 0, 0);
  for (const Case& c : cases) {
    std::int64_t id = advance_in_may(c.stored);
    EXPECT_EQ(release(id, "2024-05"), (Json{{"ok", true}}));
    EXPECT_EQ(states(id), c.after) << c.stored.front();
    const std::string where = " FROM scheduled_items WHERE plan_id=" + std::to_string(id);
    EXPECT_EQ(count("SELECT COUNT(*)" + where + " AND state='released'"),
              count("SELECT COUNT(*)" + where + " AND reason='Liberado manualmente' AND updated_at='" + LATER + "'"));
    EXPECT_EQ(count("SELECT COUNT(*)" + where + " AND state='cancelled' AND reason='Cancelamento solicitado'"),
              count("SELECT COUNT(*)" + where + " AND state='cancelled'"));
    EXPECT_EQ(last_audit(), "Lançamento retido liberado: #" + std::to_string(id) + " | 2024-05 | confirmação manual");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM audits WHERE action='Lançamento retido liberado'"), 4);
}

TEST_F(PlanItems, AReleasedItemCountsAndSurvivesLaterPreparations) {
  set_employee(ana, "active", 0);
  book().prepare("2024-05");
  const std::string where = " FROM scheduled_items WHERE plan_id=" + std::to_string(vale) + " AND competence='2024-05'";
  EXPECT_EQ(count("SELECT COUNT(*)" + where + " AND state='held' AND reason='Inativo'"), 1);
  auto vale_total = [&] {
    const Json state = book().get_state("2024-05");
    for (const Json& e : state["entries"])
      if (e["employee_id"] == ana && e["rubric"] == "vale") return e["cents"].get<std::int64_t>();
    return std::int64_t{0};
  };
  EXPECT_EQ(vale_total(), 0);

  release(vale, "2024-05");
  EXPECT_EQ(book().prepare("2024-05")["changed"], 0);
  EXPECT_EQ(count("SELECT COUNT(*)" + where + " AND state='released' AND reason='Liberado manualmente'"), 1);
  EXPECT_EQ(vale_total(), 500);
}

}  // namespace
