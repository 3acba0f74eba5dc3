// Closing a month and reopening it.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/json_text.h"
#include "payroll/payroll.h"
#include "payroll/validation.h"
#include "support/month_records.h"
#include "support/refusal.h"

namespace {

using testsupport::message_of;
using Strings = std::vector<std::string>;

// Taken from the validation header, so the tests follow its wording; the conflict messages below
// are spelled out in full.
const std::string MONTH(payroll::MSG_COMPETENCIA);
const std::string CLOSED = "CONFLICT: Competência fechada. Reabra a folha antes de alterar valores.";
const std::string NOT_CLOSED = "CONFLICT: Esta competência não está fechada.";
// Expected when the next month is closed and has already counted the balance carried from the
// month being reopened.
const std::string CHAIN =
    "CONFLICT: O mês seguinte já foi fechado com o saldo negativo desta competência. Reabra o mês seguinte primeiro.";
const std::string STAMP = "2024-05-31T14:02:03-03:00";

// The limit is the closing time plus five days, written as day/month/year and hour:minute. A
// closing at 2024-05-01T10:00:00 gives "06/05/2024 10:00".
std::string deadline_message(const std::string& limit) {
  return "CONFLICT: Prazo de reabertura encerrado: a competência só pode ser reaberta até 5 dias após o fechamento "
         "(até " + limit + ").";
}

// Closes and reopens months under a clock the tests move by hand, then looks at the closure rows,
// carried balances, audit rows and backup files. Audits and copies are counted from the end of the
// set-up.
class Closing : public testsupport::MonthTest {
 protected:
  // The schema step leaves an audit row and a copy of its own: only what comes after counts.
  void SetUp() override {
    // COALESCE turns the maximum of an empty table into 0, so the first id counted is then 1.
    first_audit = count("SELECT COALESCE(MAX(id),0) FROM audits") + 1;
    // setup_copies is still empty during this call, so copies() returns the full folder; from here
    // on those names are left out.
    setup_copies = copies();
  }

  // Takes Json and not a string, so that tests can also send null or a number as the month.
  Json close(const Json& m) { return book().close(m); }
  Json reopen(const Json& m) { return book().reopen(m); }

  /// The names of the safety copies taken since the set-up, oldest first.
  Strings copies() {
    Strings out;
    const auto folder = db_file.parent_path() / "backups";
    // Iterating over a folder that does not exist would throw, and no folder simply means no
    // copies yet.
    if (!std::filesystem::exists(folder)) return out;
    for (const auto& f : std::filesystem::directory_iterator(folder)) {
      std::string name = f.path().filename().string();
      if (std::find(setup_copies.begin(), setup_copies.end(), name) == setup_copies.end()) out.push_back(name);
    }
    // Directory order is unspecified. The names start with date, time and microseconds at fixed
    // width, so sorting them as text puts them in order of time.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Asks the closure table directly, so the answer does not depend on how get_state presents the
  // month.
  bool closed(const std::string& m) {
    return count("SELECT COUNT(*) FROM month_closures WHERE competence='" + m + "'") == 1;
  }
  Strings audits() {
    Strings out;
    for (const Json& row : connect().rows("SELECT action,detail FROM audits WHERE id>=? ORDER BY id", {first_audit}))
      out.push_back(row["action"].get<std::string>() + ": " + row["detail"].get<std::string>());
    return out;
  }
  // Rows come in the order they were written, which the closing test compares as well as their
  // content.
  Strings carried_rows() {
    Strings out;
    for (const Json& row : connect().rows("SELECT * FROM saldos_negativos ORDER BY rowid")) out.push_back(json_text::dumps(row));
    return out;
  }
  // Reads the month state and not the entries table, so it also finds carried balances and, in a
  // closed month, the values of the snapshot. No matching entry gives 0.
  std::int64_t debit_in(const std::string& m, std::int64_t eid, const std::string& rubric) {
    const Json state = book().get_state(m);
    for (const Json& e : state["entries"])
      if (e["employee_id"] == eid && e["rubric"] == rubric) return e["cents"];
    return 0;
  }

  std::int64_t first_audit = 0;
  Strings setup_copies;
};

// The nets are Caio 100 - 101 = -1, João 1000 - 1500 = -500, Bia 700 - 700 = 0 and Duda +900. Only
// the first two are carried, as positive amounts of 1 and 500.
TEST_F(Closing, CarriesEachNegativeNetIntoTheNextMonthAndFreezesTheState) {
  std::int64_t joao = insert_employee("1", "João");
  std::int64_t bia = insert_employee("2", "Bia");
  std::int64_t caio = insert_employee("3", "Caio");
  std::int64_t duda = insert_employee("4", "Duda");
  entry(caio, "2024-03", "salary", 100);
  entry(caio, "2024-03", "sumida", 101);  // a rubric no longer in the catalogue lowers the net like a debit
  entry(joao, "2024-03", "salary", 1000);
  entry(joao, "2024-03", "vale", 1500);
  entry(bia, "2024-03", "grat", 700);
  entry(bia, "2024-03", "aluguel", 700);  // exactly 0: nothing carried
  entry(duda, "2024-03", "salary", 900);
  // The 7 microseconds must appear in the name of the copy (_000007) but not in the stored times,
  // which stop at the second.
  clock.at = wallclock::from_local(2024, 4, 2, 9, 30, 15) + std::chrono::microseconds(7);
  // Must be read before the closing: the snapshot holds the state of the still open month, with
  // closed false and closed_at null.
  Json expected = book().get_state("2024-03");

  EXPECT_EQ(close("2024-03"), (Json{{"ok", true}}));
  const std::string at = "2024-04-02T09:30:15-03:00";

  EXPECT_EQ(carried_rows(), (Strings{
                                R"j({"employee_id": 3, "origem": "2024-03", "destino": "2024-04", "cents": 1, "criado": "2024-04-02T09:30:15-03:00"})j",
                                R"j({"employee_id": 1, "origem": "2024-03", "destino": "2024-04", "cents": 500, "criado": "2024-04-02T09:30:15-03:00"})j",
                            }));
  // The snapshot: the open month's state, then the carried balances in the order of the nets.
  expected["saldos_transportados"] = Json::parse(
      R"j([{"employee_id": 3, "cents": 1, "destino": "2024-04"}, {"employee_id": 1, "cents": 500, "destino": "2024-04"}])j");
  auto stored = connect().row("SELECT snapshot,closed_at FROM month_closures WHERE competence='2024-03'");
  ASSERT_TRUE(stored);
  const std::string text = (*stored)["snapshot"];
  // Compares text, not parsed values, so key order and spacing count too.
  EXPECT_EQ(text, json_text::dumps(expected));
  EXPECT_NE(text.find(R"("full_name": "João")"), std::string::npos);  // non-ASCII kept raw
  EXPECT_NE(text.find(R"("closed": false, "closed_at": null, "saldos_transportados": [)"), std::string::npos);
  EXPECT_EQ((*stored)["closed_at"], at);
  EXPECT_EQ(testsupport::keys_of(Json::parse(text)).back(), "saldos_transportados");

  EXPECT_EQ(audits(), (Strings{"Folha fechada: 2024-03 | retrato imutável dos valores e cadastros | 2 saldo(s) "
                               "negativo(s) levado(s) para 2024-04"}));
  EXPECT_EQ(copies(), (Strings{"kavu_20240402_093015_000007_antes_fechamento.sqlite3"}));

  // From now on the month is served from its snapshot, and April owes the balances.
  Json served = book().get_state("2024-03");
  // The stored text says closed false, so reading a closed month has to set closed and closed_at
  // over the snapshot.
  EXPECT_EQ(served["closed"], true);
  EXPECT_EQ(served["closed_at"], at);
  EXPECT_EQ(debit_in("2024-04", joao, "saldo_neg"), 500);
  EXPECT_EQ(debit_in("2024-04", caio, "saldo_neg"), 1);
  EXPECT_EQ(debit_in("2024-04", bia, "saldo_neg"), 0);
}

// The preparation outlives a refused closing: its scheduled item and audit row stay, while the
// closing itself leaves nothing behind.
TEST_F(Closing, PreparesTheMonthFirstAndKeepsThatPreparationWhenTheClosingFails) {
  std::int64_t ana = insert_employee("1", "Ana");
  plan(ana, "aluguel", "recurring", "2024-01", "", 50);
  close_with("2024-04", Json::object(), STAMP);
  // The rent scheduled by the preparation makes a negative net that April, closed, cannot take.
  EXPECT_EQ(message_of([&] { close("2024-03"); }), CLOSED);
  EXPECT_FALSE(closed("2024-03"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM scheduled_items WHERE competence='2024-03'"), 1);
  EXPECT_EQ(audits(), (Strings{"Programações atualizadas: 2024-03 | 1 alterações; sem duplicidade"}));

  // Opens April again by removing its row, the only closure present, so the -50 can now be carried
  // there.
  connect().run("DELETE FROM month_closures");
  close("2024-03");
  EXPECT_EQ(debit_in("2024-03", ana, "aluguel"), 50);  // in the snapshot
  EXPECT_EQ(audits().back(),
            "Folha fechada: 2024-03 | retrato imutável dos valores e cadastros | 1 saldo(s) negativo(s) levado(s) "
            "para 2024-04");
}

// Closing replaces the balances that have this month as origin. The 999 planted here must vanish
// even though no new balance takes its place.
TEST_F(Closing, AnEmptyMonthClosesWithNothingCarriedAndReplacesStaleBalances) {
  std::int64_t ana = insert_employee("1", "Ana");
  carried(ana, "2024-03", "2024-04", 999);  // left by an earlier closing of the month
  EXPECT_EQ(close("2024-03"), (Json{{"ok", true}}));
  EXPECT_EQ(carried_rows(), Strings{});
  // A closed month that carried nothing still has the key, with an empty list; an open month lacks
  // it.
  EXPECT_EQ(book().get_state("2024-03")["saldos_transportados"], Json::array());
  EXPECT_EQ(audits(), (Strings{"Folha fechada: 2024-03 | retrato imutável dos valores e cadastros"}));
}

TEST_F(Closing, AClosedMonthAnswersAlreadyClosedWithoutCopyOrAudit) {
  close("2024-03");
  const Strings copies_before = copies();
  const std::string before = dump();
  // Moves the clock so that a second copy would get a name of its own; at the same instant it
  // could hide behind the first.
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(close("2024-03"), (Json{{"ok", true}, {"already_closed", true}}));
  EXPECT_EQ(dump(), before);
  EXPECT_EQ(copies(), copies_before);
}

TEST_F(Closing, ACarryIntoAClosedMonthLeavesTheMonthOpenAndEveryTableAsItWas) {
  std::int64_t ana = insert_employee("1", "Ana");
  std::int64_t bia = insert_employee("2", "Bia");
  entry(ana, "2024-03", "vale", 300);
  entry(bia, "2024-03", "salary", 300);
  close_with("2024-04", Json::object(), STAMP);
  const std::string before = dump();
  EXPECT_EQ(message_of([&] { close("2024-03"); }), CLOSED);
  // No plan exists here, so the preparation adds nothing and the whole dump can be compared.
  EXPECT_EQ(dump(), before);
  EXPECT_FALSE(closed("2024-03"));
  // The copy is taken before the carry is attempted, so it remains after the refusal.
  EXPECT_EQ(copies(), (Strings{"kavu_20240531_140203_045678_antes_fechamento.sqlite3"}));

  // Without a negative net the closed next month is not in the way.
  connect().run("DELETE FROM entries WHERE employee_id=?", {ana});
  EXPECT_EQ(close("2024-03"), (Json{{"ok", true}}));
}

TEST_F(Closing, RefusesWhatIsNotAClosableMonth) {
  // Null, a month without its leading zero and a plain number are refused before the copy is made.
  for (const Json& m : {Json(nullptr), Json("2024-3"), Json(202403)})
    EXPECT_EQ(message_of([&] { close(m); }), MONTH) << m;
  EXPECT_EQ(copies(), Strings{});
  // December 2199 has no following month: refused after the safety copy, nothing closed.
  EXPECT_EQ(message_of([&] { close("2199-12"); }), MONTH);
  EXPECT_FALSE(closed("2199-12"));
  EXPECT_EQ(copies().size(), 1u);
}

TEST_F(Closing, ReopensWithinFiveDaysToTheSecondInTheStoredOffset) {
  // An empty message means the reopening must succeed. The cases come in pairs around the limit,
  // the exact second passing and the next one failing.
  struct Case {
    const char* closed_at;
    int day, hour, minute, second;  // local time (UTC-3) of the request
    std::string message;
  } cases[] = {
      {"2024-03-05T14:05:09-03:00", 10, 14, 5, 9, ""},
      {"2024-03-05T14:05:09-03:00", 10, 14, 5, 10, deadline_message("10/03/2024 14:05")},
      // Another offset: the deadline is 14:05:09 there, 09:05:09 here, and is shown as stored.
      {"2024-03-05T14:05:09+02:00", 10, 9, 5, 9, ""},
      {"2024-03-05T14:05:09+02:00", 10, 9, 5, 10, deadline_message("10/03/2024 14:05")},
      {"2024-03-05T23:59:59Z", 10, 20, 59, 59, ""},
      {"2024-03-05T23:59:59Z", 10, 21, 0, 0, deadline_message("10/03/2024 23:59")},  // seconds cut, never rounded
      // No offset: compared with the local wall clock.
      {"2024-03-05T14:05:09", 10, 14, 5, 9, ""},
      {"2024-03-05T14:05:09", 10, 14, 5, 10, deadline_message("10/03/2024 14:05")},
      {"2024-02-27T10:00:00-03:00", 3, 10, 0, 1, deadline_message("03/03/2024 10:00")},  // across a leap day
  };
  for (const Case& c : cases) {
    // A refused case leaves its closure in place, so it is cleared before the next one is
    // inserted.
    connect().run("DELETE FROM month_closures");
    close_with("2024-03", Json::object(), c.closed_at);
    clock.at = wallclock::from_local(2024, 3, c.day, c.hour, c.minute, c.second);
    EXPECT_EQ(message_of([&] { reopen("2024-03"); }), c.message) << c.closed_at << " " << c.hour << ":" << c.second;
    // The month must still be closed exactly when a refusal was expected.
    EXPECT_EQ(closed("2024-03"), !c.message.empty());
  }
}

TEST_F(Closing, RefusesBeforeAnyCopyWhenNotClosedOrTooLate) {
  EXPECT_EQ(message_of([&] { reopen(nullptr); }), MONTH);
  EXPECT_EQ(message_of([&] { reopen("2024-03"); }), NOT_CLOSED);
  // The clock stands at 31 May, well past the limit of 6 May.
  close_with("2024-03", Json::object(), "2024-05-01T10:00:00-03:00");
  EXPECT_EQ(message_of([&] { reopen("2024-03"); }), deadline_message("06/05/2024 10:00"));
  EXPECT_EQ(copies(), Strings{});
}

TEST_F(Closing, ReopeningUndoesTheClosingOnly) {
  std::int64_t ana = insert_employee("1", "Ana");
  entry(ana, "2024-03", "vale", 300);
  close("2024-03");
  // Written in April after March was closed; reopening March must take back the carried 300 and
  // leave this entry alone, hence the two entries counted below.
  entry(ana, "2024-04", "salary", 100);
  clock.advance(std::chrono::hours(1));
  EXPECT_EQ(reopen("2024-03"), (Json{{"ok", true}}));

  EXPECT_FALSE(closed("2024-03"));
  EXPECT_EQ(carried_rows(), Strings{});
  Json state = book().get_state("2024-03");
  EXPECT_EQ(state["closed"], false);
  EXPECT_FALSE(state.contains("saldos_transportados"));
  EXPECT_EQ(debit_in("2024-04", ana, "saldo_neg"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM entries"), 2);
  EXPECT_EQ(audits().back(), "Folha reaberta: 2024-03 | edição liberada expressamente");
  EXPECT_EQ(copies(), (Strings{"kavu_20240531_140203_045678_antes_fechamento.sqlite3",
                               "kavu_20240531_150203_045678_antes_reabertura.sqlite3"}));
}

TEST_F(Closing, MonthsReopenFromTheLatestWhenABalanceWasCarried) {
  std::int64_t ana = insert_employee("1", "Ana");
  entry(ana, "2024-03", "vale", 300);
  close("2024-03");
  close("2024-04");  // takes March's balance into its own net and carries it on
  const std::string before = dump();
  // One second later, so the copy of the refused reopening can be told from those of the two
  // closings.
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(message_of([&] { reopen("2024-03"); }), CHAIN);
  EXPECT_EQ(dump(), before);
  // The copy is taken before the chain is looked at.
  EXPECT_EQ(copies().back(), "kavu_20240531_140204_045678_antes_reabertura.sqlite3");

  // Reopening April removes its closure, which was what blocked March; the reverse order was
  // refused above.
  EXPECT_EQ(reopen("2024-04"), (Json{{"ok", true}}));
  EXPECT_EQ(reopen("2024-03"), (Json{{"ok", true}}));

  // A month that carried nothing reopens whatever the next month's state.
  close("2024-06");
  close("2024-07");
  EXPECT_EQ(reopen("2024-06"), (Json{{"ok", true}}));
}

TEST_F(Closing, OfTwoReopeningsRacingOnlyOneSucceeds) {
  close("2024-03");
  const auto at = wallclock::now();
  // Each request reads the clock right after it has found the month closed, and next waits for
  // the lock, which this test holds until both have got that far.
  std::mutex m;
  std::condition_variable cv;
  int readings = 0;
  // This source runs on the reopening threads. It counts each reading under the mutex and returns
  // a fixed time, so both requests see the same clock.
  wallclock::Override source([&] {
    std::lock_guard<std::mutex> guard(m);
    ++readings;
    cv.notify_all();
    return at;
  });
  Payroll payroll = book();
  // Each thread writes only its own slot, and the test reads them after both joins, so they need
  // no lock.
  std::string results[2];
  {
    // Holding the book's lock here stops both requests after their first check, so each has seen
    // the month closed before either can reopen it.
    std::unique_lock<std::recursive_mutex> book_lock(payroll.lock);
    std::thread first([&] { results[0] = message_of([&] { book().reopen("2024-03"); }); });
    std::thread second([&] { results[1] = message_of([&] { book().reopen("2024-03"); }); });
    {
      std::unique_lock<std::mutex> guard(m);
      // Waiting releases the mutex, which the clock source needs in order to count. The time limit
      // turns a reading that never comes into a failed check instead of a hang.
      EXPECT_TRUE(cv.wait_for(guard, std::chrono::seconds(30), [&] { return readings >= 2; }));
    }
    // Must come before the joins: the threads are waiting for this lock and would never finish
    // while it is held.
    book_lock.unlock();
    first.join();
    second.join();
  }
  Strings outcome{results[0], results[1]};
  // Either thread may win, so the results are sorted; the empty message of the successful one
  // comes first.
  std::sort(outcome.begin(), outcome.end());
  EXPECT_EQ(outcome, (Strings{"", NOT_CLOSED}));
  const Strings rows = audits();
  // The loser must check again once it has the lock, and so leaves no second audit row.
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "Folha reaberta: 2024-03 | edição liberada expressamente"), 1);
}

}  // namespace
