// Moving an installment (whole or in part) to another month, and an advance's schedule.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "payroll/payroll.h"
#include "payroll/validation.h"
#include "support/advance_records.h"
#include "support/refusal.h"

namespace {

using testsupport::message_of;

const std::string CLOSED = "CONFLICT: Competência fechada. Reabra a folha antes de alterar valores.";
const std::string BAD_AMOUNT = "Valor inválido para mover.";
// Must match the moment the first test sets on the clock, 09:00 on 2024-06-01 at three hours
// behind UTC.
const std::string LATER = "2024-06-01T09:00:00-03:00";

// Each test starts from one advance in four equal installments, whose plan id is kept in vale.
// Moves run inside the payroll's write call, as _mover works on a connection it is handed.
class Moves : public testsupport::AdvanceTest {
 protected:
  void SetUp() override {
    // Installments 1 to 4 of 900 cents, 2025-01 to 2025-04.
    vale = advance({{"2025-01", 900}, {"2025-02", 900}, {"2025-03", 900}, {"2025-04", 900}});
  }

  // Month and number are both needed, because a split installment has rows with the same number in
  // different months. Returns 0 when there is no such row.
  std::int64_t item_id(const std::string& comp, std::int64_t no) {
    return connect()
        .int_value("SELECT id FROM scheduled_items WHERE plan_id=? AND competence=? AND installment_no=?",
                   {vale, comp, no})
        .value_or(0);
  }
  // Without an amount the whole item moves.
  void move(std::int64_t id, const std::string& destino, std::optional<std::int64_t> cents = std::nullopt) {
    Payroll b = book();
    b.write([&](db::Connection& c) { b._mover(c, id, destino, cents); });
  }
  Json schedule(std::int64_t plan_id) {
    Payroll b = book();
    return b.db(false, [&](db::Connection& c) { return b._cronograma(c, plan_id); });
  }

  std::int64_t vale = 0;
};

TEST_F(Moves, PartOfAnInstallmentMovesAndTheRestFollowsIntoTheSamePiece) {
  // Holding the installment first makes the two parts tell apart: the 600 cents left behind stay
  // held, while the 300 that move are posted.
  connect().run("UPDATE scheduled_items SET state='held',reason='Inativo' WHERE id=?", {item_id("2025-03", 3)});
  // With the clock moved on, updated_at shows which rows the move wrote. The count of two below
  // stands for the reduced source and the new piece.
  clock.at = wallclock::from_local(2024, 6, 1, 9, 0, 0);
  move(item_id("2025-03", 3), "2025-04", 300);
  // The reduced source keeps its month and state; the piece is posted and remembers its month.
  EXPECT_EQ(items_of(vale),
            (std::vector<std::string>{"1 2025-01 900 posted <2025-01", "2 2025-02 900 posted <2025-02",
                                      "3 2025-03 600 held/Inativo <2025-03", "3 2025-04 300 posted <2025-03",
                                      "4 2025-04 900 posted <2025-04"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM scheduled_items WHERE installment_no=3 AND installment_total=4 AND "
                  "updated_at='" + LATER + "'"),
            2);
  // Entries 2 and 3 are the two parts of installment 3. The movement compares an item's month with
  // its first month: later reads prorrogada, earlier antecipada, and equal gives an empty text.
  const Json listed = schedule(vale);
  EXPECT_EQ(listed[2]["competence"], "2025-03");
  EXPECT_EQ(listed[2]["movimento"], "");
  EXPECT_EQ(listed[3]["competence"], "2025-04");
  EXPECT_EQ(listed[3]["movimento"], "prorrogada");

  move(item_id("2025-03", 3), "2025-04");  // the rest, whole
  // The remaining 600 cents join the 300 already in 2025-04, and the emptied source row is gone.
  EXPECT_EQ(items_of(vale),
            (std::vector<std::string>{"1 2025-01 900 posted <2025-01", "2 2025-02 900 posted <2025-02",
                                      "3 2025-04 900 posted <2025-03", "4 2025-04 900 posted <2025-04"}));
  // Coming back to its first month, the installment shows no movement again.
  move(item_id("2025-04", 3), "2025-03", 900);
  EXPECT_EQ(schedule(vale)[2]["movimento"], "");
  EXPECT_EQ(items_of(vale)[2], "3 2025-03 900 posted <2025-03");
}

TEST_F(Moves, MergesIntoTheDestinationsItemWhateverItsState) {
  for (const char* state : {"posted", "held", "released", "cancelled"}) {
    const std::int64_t id = advance({{"2025-05", 400}, {"2025-06", 500}});
    // Installment 1 already split once: its other part lies in 2025-06 with its own state.
    item(id, "2025-06", 100, 1, 2, state, "Razão");
    // A total of 9 differs from the source's, so the final count shows that the destination row's
    // own total survives the merge. Its first month is set to 2025-05 so that both parts share the
    // same origin.
    connect().run("UPDATE scheduled_items SET comp_original='2025-05',installment_total=9 WHERE plan_id=? AND "
                  "competence='2025-06' AND installment_no=1",
                  {id});
    // item_id looks only in the advance made by SetUp, so this one needs its own query. In 2025-05
    // the plan has a single item, and value() throws if it is missing.
    const std::int64_t source =
        connect().int_value("SELECT id FROM scheduled_items WHERE plan_id=? AND competence='2025-05'", {id}).value();
    // The 400 cents moved and the 100 already there give one row of 500, even when that row was
    // cancelled.
    move(source, "2025-06");
    // The merged row keeps its total and first month; it counts as posted again.
    EXPECT_EQ(items_of(id),
              (std::vector<std::string>{"1 2025-06 500 posted <2025-05", "2 2025-06 500 posted <2025-06"}))
        << state;
    EXPECT_EQ(count("SELECT installment_total FROM scheduled_items WHERE plan_id=" + std::to_string(id) +
                    " AND installment_no=1"),
              9);
  }
}

// The order is amount, then same month, then the destination. So 901 of 900 cents is refused for
// its amount even when the destination is closed, and 900 into its own month passes without
// effect.
TEST_F(Moves, AmountIsCheckedBeforeTheSameMonthAndNothingIsWrittenOnARefusal) {
  close("2025-06");
  const std::int64_t id = item_id("2025-02", 2);
  // One dump serves all the cases, since even the accepted one must write nothing.
  const std::string before = dump();
  struct Case {
    std::optional<std::int64_t> cents;
    std::string destino;
    std::string message;
  } cases[] = {
      {0, "2025-02", BAD_AMOUNT},  // even into its own month
      {-5, "2025-05", BAD_AMOUNT},
      {901, "2025-02", BAD_AMOUNT},
      {901, "2025-06", BAD_AMOUNT},  // before the closed destination
      {std::nullopt, "2025-06", CLOSED},
      {1, "2025-13", std::string(payroll::MSG_COMPETENCIA)},
      {900, "2025-02", ""},  // the same month: no effect at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message_of([&] { move(id, c.destino, c.cents); }), c.message) << c.destino;
    EXPECT_EQ(dump(), before) << c.destino;
  }
  // Its own month closed does not matter either: nothing is tested after the same-month stop.
  close("2025-02");
  // Closing the month changes the database, so the comparison needs a new dump.
  const std::string closed = dump();
  EXPECT_EQ(message_of([&] { move(id, "2025-02", 1); }), "");
  EXPECT_EQ(dump(), closed);
}

TEST_F(Moves, AnItemWithoutAFirstMonthUsesItsOwn) {
  // With no first month recorded, the item's current month stands in for it, both in the schedule
  // and in a move. The 200 cents sent from 2025-02 to 2025-01 therefore remember 2025-02 and read
  // as antecipada.
  connect().run("UPDATE scheduled_items SET comp_original='' WHERE plan_id=?", {vale});
  const Json unmoved = schedule(vale)[1];
  EXPECT_EQ(unmoved["comp_original"], "2025-02");
  EXPECT_EQ(unmoved["movimento"], "");
  move(item_id("2025-02", 2), "2025-01", 200);
  EXPECT_EQ(items_of(vale)[1], "2 2025-01 200 posted <2025-02");
  EXPECT_EQ(schedule(vale)[1]["movimento"], "antecipada");
}

TEST_F(Moves, ScheduleListsEveryItemButCancelledOnesWithItsPaidFlag) {
  close("2025-01");
  // Holds one item in the closed month and one in an open month, so the flag can be seen to differ
  // while the state is the same.
  connect().run("UPDATE scheduled_items SET state='held',reason='Inativo' WHERE plan_id=? AND competence IN "
                "('2025-01','2025-02')",
                {vale});
  connect().run("UPDATE scheduled_items SET state='cancelled' WHERE plan_id=? AND competence='2025-04'", {vale});
  connect().run("UPDATE scheduled_items SET state='released' WHERE plan_id=? AND competence='2025-03'", {vale});
  // The expected text counts on the ids being consecutive, as SetUp creates the installments one
  // after another in a new plan.
  const std::int64_t first = item_id("2025-01", 1);
  // Paid follows the closed month, not the state: a held item of a closed month counts as paid.
  EXPECT_EQ(json_text::dumps(schedule(vale)),
            "[{\"id\": " + std::to_string(first) +
                ", \"no\": 1, \"total\": 4, \"comp_original\": \"2025-01\", \"competence\": \"2025-01\", \"cents\": "
                "900, \"paga\": true, \"movimento\": \"\"}, {\"id\": " +
                std::to_string(first + 1) +
                ", \"no\": 2, \"total\": 4, \"comp_original\": \"2025-02\", \"competence\": \"2025-02\", \"cents\": "
                "900, \"paga\": false, \"movimento\": \"\"}, {\"id\": " +
                std::to_string(first + 2) +
                ", \"no\": 3, \"total\": 4, \"comp_original\": \"2025-03\", \"competence\": \"2025-03\", \"cents\": "
                "900, \"paga\": false, \"movimento\": \"\"}]");

  connect().run("UPDATE scheduled_items SET state='cancelled' WHERE plan_id=?", {vale});
  // A plan with only cancelled items and a plan that does not exist both give an empty list, not a
  // refusal.
  EXPECT_EQ(schedule(vale), Json::array());
  EXPECT_EQ(schedule(9999), Json::array());
}

}  // namespace
