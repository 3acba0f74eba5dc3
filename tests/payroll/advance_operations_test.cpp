// Anticipating, postponing and splitting an advance's installments around a month.
#include <gtest/gtest.h>

#include <SQLiteCpp/Exception.h>
#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/json_text.h"
#include "payroll/payroll.h"
#include "payroll/validation.h"
#include "support/advance_records.h"
#include "support/failing_audit.h"
#include "support/refusal.h"
#include "support/requests.h"

namespace {

using testsupport::message_of;

const std::string M = "2025-03";
const std::string MONTH(payroll::MSG_COMPETENCIA);
const std::string MONEY(payroll::MSG_VALOR);
// The "CONFLICT: " prefix comes from message_of, not from the exception text, so these strings
// also pin which exception type is thrown. A text without the prefix expects a plain validation
// refusal, and an empty text means nothing was thrown.
const std::string CLOSED = "CONFLICT: Competência fechada. Reabra a folha antes de alterar valores.";
const std::string LATER_CLOSED =
    "CONFLICT: Há competência posterior já fechada. Faça a operação na competência aberta mais recente.";
const std::string NOT_ADVANCE = "Esta programação não é um vale parcelado.";
const std::string ENDED = "CONFLICT: Vale encerrado: não aceita operações.";
const std::string SPLIT = "O valor pago agora deve ser maior que zero e menor que a parcela.";

/// One stored item: installment number, month, cents, and its first month ("" = its own).
struct Piece {
  std::int64_t no;
  std::string comp;
  std::int64_t cents;
  std::string original = "";
};

class Operations : public testsupport::AdvanceTest {
 protected:
  // Stores the plan and its items directly, without going through an operation, so a test can
  // build states such as an item in an already closed month. The plan's first and last month come
  // from the first and last piece as listed, not from the smallest and largest month. Every item
  // says it is one of 3 installments, however many pieces are given.
  std::int64_t advance_of(const std::vector<Piece>& pieces) {
    const std::int64_t id = plan(ana, "vale", "installment", pieces.front().comp, pieces.back().comp, 0);
    for (const Piece& p : pieces) {
      const std::int64_t item_id = item(id, p.comp, p.cents, p.no, 3);
      // An item whose first month differs from its present one stands for a part moved earlier.
      // The column is overwritten only for those, so the other items keep the first month they
      // were inserted with.
      if (!p.original.empty())
        connect().run("UPDATE scheduled_items SET comp_original=? WHERE id=?", {p.original, item_id});
    }
    return id;
  }
  // Sends one operation through a fresh book and returns its answer. Without "modo" in extra the
  // key is left out of the request, which is how the tests reach the default mode.
  Json operate(std::int64_t plan_id, const std::string& tipo, const Json& extra = Json::object(),
               const std::string& month = M) {
    Json p = {{"plan_id", plan_id}, {"month", month}, {"tipo", tipo}};
    // Keys in extra are added last and replace those of the same name.
    p.update(extra);
    return book().operar_vale(p);
  }
  /// The stored operation row without its schedules and time.
  std::string stored(std::int64_t operation_id) {
    // The text keeps the columns in the order of this SELECT, and the table test compares it as a
    // string, so reordering the columns here breaks that comparison.
    auto row = connect().row("SELECT plan_id,tipo,modo,competencia,valor_cents,parcelas FROM vale_operacoes WHERE id=?",
                             {operation_id});
    return row ? json_text::dumps(*row) : "missing";
  }
};

// Each request that is wrong in two ways expects the message of the guard that comes first, so the
// table fixes the order of the checks as well as their texts.
TEST_F(Operations, RefusesInTheOrderOfItsGuardsAndChangesNothing) {
  const std::int64_t vale = advance_of({{1, "2025-03", 100}, {2, "2025-04", 100}, {3, "2025-05", 100}});
  const std::int64_t rent = plan(ana, "aluguel", "recurring", "2025-01", "", 500);
  const std::int64_t ended = advance_of({{1, "2025-03", 100}, {2, "2025-04", 100}});
  // The cancellation is written straight into the plan and its items stay. The refusal therefore
  // has to come from cancelled_from, not from a lack of installments.
  connect().run("UPDATE plans SET cancelled_from='2025-04' WHERE id=?", {ended});
  const std::int64_t last_month = advance_of({{1, "2199-12", 100}});
  // February lies before M, so it makes requests for February fail while March stays open and the
  // later-month guard stays quiet.
  close("2025-02");

  struct Case {
    Json request;
    std::string message;
  };
  auto run_cases = [&](const std::vector<Case>& cases) {
    // One dump serves the whole list and is compared after each request, so a refusal that wrote
    // something is reported at the request that did it.
    const std::string before = dump();
    for (const Case& c : cases) {
      EXPECT_EQ(message_of([&] { book().operar_vale(c.request); }), c.message) << c.request;
      EXPECT_EQ(dump(), before) << c.request;
    }
  };
  // A request that is well formed as it stands; the cases replace single keys of it. It has no
  // "modo", which is accepted, while a "modo" that is present but null is refused.
  const Json ok = {{"plan_id", vale}, {"month", M}, {"tipo", "antecipar"}};
  using testsupport::with_keys;
  // The advance runs from March to May. Anticipating in May finds nothing later to bring forward,
  // and postponing or splitting in June finds nothing in that month, in either mode for
  // postponing.
  run_cases({
      {Json::object(), "Vale inválido."},
      {with_keys(ok, {{"plan_id", "1"}}), "Vale inválido."},
      {with_keys(ok, {{"plan_id", true}}), "Vale inválido."},
      {with_keys(ok, {{"plan_id", 0}, {"month", "bad"}}), "Vale inválido."},  // the id is read first
      {with_keys(ok, {{"month", "03/2025"}, {"tipo", "x"}}), MONTH},         // then the month
      {with_keys(ok, {{"month", nullptr}}), MONTH},
      {with_keys(ok, {{"tipo", "adiantar"}, {"modo", nullptr}}), "Operação inválida."},
      {with_keys(ok, {{"tipo", 1}}), "Operação inválida."},
      {{{"plan_id", vale}, {"month", M}}, "Operação inválida."},
      {with_keys(ok, {{"tipo", "dividir"}, {"modo", nullptr}}), "Escolha como as demais parcelas ficam."},
      {with_keys(ok, {{"modo", "UMA"}}), "Escolha como as demais parcelas ficam."},
      {with_keys(ok, {{"modo", true}}), "Escolha como as demais parcelas ficam."},
      // Stored state, from the plan on.
      {with_keys(ok, {{"plan_id", rent}}), NOT_ADVANCE},  // a recurring plan: 400, not 409
      {with_keys(ok, {{"plan_id", 999}, {"month", "2025-02"}}), NOT_ADVANCE},
      {with_keys(ok, {{"plan_id", ended}, {"month", "2025-02"}}), ENDED},  // before the closed month
      {with_keys(ok, {{"month", "2025-02"}}), CLOSED},
      {with_keys(ok, {{"month", "2025-05"}}), "CONFLICT: Não há parcela futura para antecipar."},
      {with_keys(ok, {{"month", "2025-06"}, {"tipo", "prorrogar"}}),
       "CONFLICT: Não há parcela nesta competência para prorrogar."},
      {with_keys(ok, {{"month", "2025-06"}, {"tipo", "prorrogar"}, {"modo", "todas"}}),
       "CONFLICT: Não há parcela nesta competência para prorrogar."},
      {with_keys(ok, {{"month", "2025-06"}, {"tipo", "dividir"}}),
       "CONFLICT: Não há parcela nesta competência para dividir."},
      // December 2199 has no month after it to move into.
      {{{"plan_id", last_month}, {"month", "2199-12"}, {"tipo", "prorrogar"}}, MONTH},
      {{{"plan_id", last_month}, {"month", "2199-12"}, {"tipo", "dividir"}}, MONTH},
  });

  // A closed month after M blocks every operation, even holding nothing of this advance.
  close("2026-01");
  // With January 2026 closed, even the valid request fails. The other rows show where this guard
  // stands: after the checks for the kind of plan, an ended advance and the requested month being
  // closed itself.
  run_cases({
      {ok, LATER_CLOSED},
      {with_keys(ok, {{"tipo", "dividir"}}), LATER_CLOSED},
      {with_keys(ok, {{"month", "2025-02"}}), CLOSED},
      {with_keys(ok, {{"plan_id", ended}}), ENDED},
      {with_keys(ok, {{"plan_id", rent}}), NOT_ADVANCE},
  });
}

TEST_F(Operations, MovesTheInstallmentsEachTypeAndModeNames) {
  // Items read as number, month, cents, state with its reason, and the first month after "<". That
  // first month stays the same through every move, so a moved installment can be told from one
  // that was due there.
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    std::string tipo;
    Json extra;
    std::vector<std::string> items;
    std::string end;
    // What the operation row records. The value is what enters or leaves M: anticipating all of
    // 100, 200 and 300 records 100, since only the first lands in March, yet parcelas counts all 3
    // moved. A split records the amount moved on and 1 installment. With 1000 and 500 in March and
    // 750 kept, 750 moves: installment 3 goes whole and installment 2 gives up 250.
    std::int64_t valor, parcelas;
  } cases[] = {
      {"anticipate one",
       {{1, "2025-04", 100}, {2, "2025-05", 200}, {3, "2025-06", 300}},
       "antecipar",
       Json::object(),
       {"1 2025-03 100 posted <2025-04", "2 2025-05 200 held/Inativo <2025-05", "3 2025-06 300 held/Inativo <2025-06"},
       "2025-06",
       100,
       1},
      {"anticipate all",
       {{1, "2025-04", 100}, {2, "2025-05", 200}, {3, "2025-06", 300}},
       "antecipar",
       {{"modo", "todas"}},
       {"1 2025-03 100 posted <2025-04", "2 2025-04 200 posted <2025-05", "3 2025-05 300 posted <2025-06"},
       "2025-05",
       100,
       3},
      {"anticipate the earliest month's lowest installment first",
       {{1, "2025-05", 100}, {2, "2025-04", 200}, {3, "2025-04", 300}},
       "antecipar",
       {{"modo", "todas"}},
       {"1 2025-04 100 posted <2025-05", "2 2025-03 200 posted <2025-04", "3 2025-03 300 posted <2025-04"},
       "2025-04",
       200,
       3},
      {"anticipate into the same installment's part in M",
       {{1, "2025-03", 50}, {1, "2025-04", 70, "2025-03"}, {2, "2025-05", 100}},
       "antecipar",
       Json::object(),
       {"1 2025-03 120 posted <2025-03", "2 2025-05 100 held/Inativo <2025-05"},
       "2025-05",
       70,
       1},
      {"postpone one",
       {{1, "2025-03", 100}, {2, "2025-04", 200}},
       "prorrogar",
       Json::object(),
       {"1 2025-04 100 posted <2025-03", "2 2025-04 200 held/Inativo <2025-04"},
       "2025-04",
       100,
       1},
      {"postpone all",
       {{1, "2025-03", 100}, {2, "2025-04", 200}, {3, "2025-05", 300}},
       "prorrogar",
       {{"modo", "todas"}},
       {"1 2025-04 100 posted <2025-03", "2 2025-05 200 posted <2025-04", "3 2025-06 300 posted <2025-05"},
       "2025-06",
       100,
       3},
      {"postpone every installment of M",
       {{1, "2025-03", 100}, {2, "2025-03", 200}},
       "prorrogar",
       Json::object(),
       {"1 2025-04 100 posted <2025-03", "2 2025-04 200 posted <2025-03"},
       "2025-04",
       300,
       2},
      {"postpone one into the part split off before",
       {{1, "2025-03", 60}, {1, "2025-04", 40, "2025-03"}, {2, "2025-04", 100}},
       "prorrogar",
       Json::object(),
       {"1 2025-04 100 posted <2025-03", "2 2025-04 100 held/Inativo <2025-04"},
       "2025-04",
       60,
       1},
      {"postpone all keeps the parts apart",
       {{1, "2025-03", 60}, {1, "2025-04", 40, "2025-03"}, {2, "2025-04", 100}},
       "prorrogar",
       {{"modo", "todas"}},
       {"1 2025-04 60 posted <2025-03", "1 2025-05 40 posted <2025-03", "2 2025-05 100 posted <2025-04"},
       "2025-05",
       60,
       3},
      {"split in half by default, the odd cent moving",
       {{1, "2025-03", 1001}, {2, "2025-04", 500}},
       "dividir",
       Json::object(),
       {"1 2025-03 500 held/Inativo <2025-03", "1 2025-04 501 posted <2025-03", "2 2025-04 500 held/Inativo <2025-04"},
       "2025-04",
       501,
       1},
      {"split from the highest installment down",
       {{2, "2025-03", 1000}, {3, "2025-03", 500}},
       "dividir",
       {{"modo", "todas"}, {"valor_agora_cents", 750}},
       {"2 2025-03 750 held/Inativo <2025-03", "2 2025-04 250 posted <2025-03", "3 2025-04 500 posted <2025-03"},
       "2025-04",
       750,
       1},
  };
  for (const Case& c : cases) {
    const std::int64_t id = advance_of(c.pieces);
    // Held items take part like posted ones, and arrive posted wherever they move.
    connect().run("UPDATE scheduled_items SET state='held',reason='Inativo' WHERE plan_id=?", {id});
    // The start month is read before the operation because it must survive it, even when the first
    // installment leaves that month. The end month, in contrast, follows the latest month that
    // still holds an item.
    const std::string start = connect().text_value("SELECT start_month FROM plans WHERE id=?", {id}).value();
    const Json result = operate(id, c.tipo, c.extra);
    // The id is not known beforehand, so it is taken from the answer and put back into the
    // expected object; the comparison then proves that the answer has no other keys.
    const std::int64_t op = result["operacao_id"];
    EXPECT_EQ(result, (Json{{"ok", true}, {"operacao_id", op}})) << c.name;
    // Items that did not move must still be held with their reason. After a split, the part that
    // stays in M also keeps its held state, and only the part that moved on is posted.
    EXPECT_EQ(items_of(id), c.items) << c.name;
    EXPECT_EQ(end_month(id), c.end) << c.name;
    EXPECT_EQ(connect().text_value("SELECT start_month FROM plans WHERE id=?", {id}), start) << c.name;
    // A request without "modo" is stored as "uma", so the row tells the mode that was applied even
    // when the caller left it out.
    EXPECT_EQ(stored(op), fmt::format("{{\"plan_id\": {}, \"tipo\": \"{}\", \"modo\": \"{}\", \"competencia\": "
                                      "\"2025-03\", \"valor_cents\": {}, \"parcelas\": {}}}",
                                      id, c.tipo, c.extra.value("modo", "uma"), c.valor, c.parcelas))
        << c.name;
  }
}

TEST_F(Operations, PostponingAllKeepsEachMonthsInstallmentsInAscendingOrder) {
  const std::int64_t id = advance_of({{1, "2025-03", 100}, {2, "2025-04", 200}, {3, "2025-04", 300}});
  operate(id, "prorrogar", {{"modo", "todas"}});
  // Both pieces of 2025-04 were created anew in 2025-05: installment 2 first, then 3.
  const auto moved = connect().rows(
      "SELECT installment_no FROM scheduled_items WHERE plan_id=? AND competence='2025-05' ORDER BY id", {id});
  // Row ids grow in the order of creation, so sorting by id shows the order in which the two
  // pieces were written, which a list sorted by installment would hide.
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0]["installment_no"], 2);
  EXPECT_EQ(moved[1]["installment_no"], 3);
}

// Two messages are told apart. A value that is no valid amount (negative, fractional, text, null,
// boolean or above the limit) gets MONEY. A valid amount that leaves nothing in one of the two
// months gets SPLIT: 0 keeps nothing now, and 1001 of 1001 moves nothing on.
TEST_F(Operations, RefusesASplitAmountOutsideTheInstallment) {
  const std::int64_t cent = advance_of({{1, "2025-03", 1}});
  const std::int64_t larger = advance_of({{1, "2025-03", 1001}});
  const std::string before = dump();
  struct Case {
    std::int64_t plan_id;
    std::optional<Json> value;  // nullopt: key left out
    std::string message;
  } cases[] = {
      {cent, std::nullopt, SPLIT},  // half of one cent is 0
      {cent, 0, SPLIT},
      {cent, 1, SPLIT},
      {larger, 1001, SPLIT},
      {larger, -5, MONEY},
      {larger, 2.5, MONEY},
      {larger, "500", MONEY},
      {larger, nullptr, MONEY},  // a present null does not take the default
      {larger, true, MONEY},
      {larger, payroll::LIMIT + 1, MONEY},
  };
  for (const Case& c : cases) {
    Json extra = Json::object();
    // An optional holding a JSON null still counts as filled, so that case sends the key with
    // null, while nullopt sends no key at all.
    if (c.value) extra["valor_agora_cents"] = *c.value;
    EXPECT_EQ(message_of([&] { operate(c.plan_id, "dividir", extra); }), c.message) << extra;
    EXPECT_EQ(dump(), before) << extra;
  }
  // The largest amount allowed, one cent below the installment, goes through and leaves 1 cent for
  // April. It also shows that this advance could be split, so the refusals above were due to the
  // amount.
  EXPECT_EQ(message_of([&] { operate(larger, "dividir", {{"valor_agora_cents", 1000}}); }), "");
  EXPECT_EQ(items_of(larger),
            (std::vector<std::string>{"1 2025-03 1000 posted <2025-03", "1 2025-04 1 posted <2025-03"}));
}

TEST_F(Operations, RecordsTheScheduleBeforeAndAfter) {
  // February is closed before the advance exists, so its first installment counts as paid in both
  // schedules and the operation leaves it alone.
  close("2025-02");
  const std::int64_t id = advance_of({{1, "2025-02", 100}, {2, "2025-04", 200}});
  // The expected texts are built from the first row id. The second piece is first + 1, and after
  // the move it appears as first + 2: moving writes a new row instead of changing the month of the
  // old one.
  const std::int64_t first = connect().int_value("SELECT MIN(id) FROM scheduled_items WHERE plan_id=?", {id}).value();
  // The clock is set after the setup and just before the operation, so the stored time can only be
  // the operation's own.
  clock.at = wallclock::from_local(2024, 6, 1, 9, 0, 0);
  const std::int64_t op = operate(id, "antecipar")["operacao_id"];
  // Reads the columns raw, so the schedules are compared as text, including key order and spacing.
  // The moved installment keeps its number and first month, and only "depois" marks it as
  // "antecipada".
  auto row = connect().row("SELECT antes,depois,criado FROM vale_operacoes WHERE id=?", {op});
  ASSERT_TRUE(row);
  const std::string paid = "{\"id\": " + std::to_string(first) +
                           ", \"no\": 1, \"total\": 3, \"comp_original\": \"2025-02\", \"competence\": \"2025-02\", "
                           "\"cents\": 100, \"paga\": true, \"movimento\": \"\"}";
  EXPECT_EQ((*row)["antes"], "[" + paid + ", {\"id\": " + std::to_string(first + 1) +
                                 ", \"no\": 2, \"total\": 3, \"comp_original\": \"2025-04\", \"competence\": "
                                 "\"2025-04\", \"cents\": 200, \"paga\": false, \"movimento\": \"\"}]");
  EXPECT_EQ((*row)["depois"], "[" + paid + ", {\"id\": " + std::to_string(first + 2) +
                                  ", \"no\": 2, \"total\": 3, \"comp_original\": \"2025-04\", \"competence\": "
                                  "\"2025-03\", \"cents\": 200, \"paga\": false, \"movimento\": \"antecipada\"}]");
  EXPECT_EQ((*row)["criado"], "2024-06-01T09:00:00-03:00");
}

TEST_F(Operations, AuditNamesTheAdvanceByItsNumber) {
  // Six other plans come first so that the advance gets id 7, a number that cannot be mistaken for
  // an installment number or a count in the audit text.
  for (int k = 0; k < 6; ++k) plan(ana, "aluguel", "recurring", "2025-01", "", 100);
  const std::int64_t id = advance_of({{1, "2025-03", 100}, {2, "2025-04", 200}, {3, "2025-05", 300}});
  ASSERT_EQ(id, 7);
  const std::int64_t audits = count("SELECT COUNT(*) FROM audits");
  // Brings installment 2 into March, which then holds 100 + 200. The next operation therefore
  // postpones 300 out of March, and the split in April finds the same 300, keeps 10 and moves 290.
  operate(id, "antecipar");
  EXPECT_EQ(last_audit(), "Antecipação de parcela: V-000007 | 1234 | 2025-03 | demais mantidas | 200 centavos");
  operate(id, "prorrogar", {{"modo", "todas"}});
  EXPECT_EQ(last_audit(), "Prorrogação de parcela: V-000007 | 1234 | 2025-03 | demais acompanham | 300 centavos");
  operate(id, "dividir", {{"modo", "uma"}, {"valor_agora_cents", 10}}, "2025-04");
  EXPECT_EQ(last_audit(), "Divisão de parcela: V-000007 | 1234 | 2025-04 | demais mantidas | 290 centavos");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audits"), audits + 3);
}

// The audit record is written after the moves, so making it fail shows that moves, plan and
// operation row share one transaction with it.
TEST_F(Operations, AFailureAtTheLastWriteUndoesEveryMove) {
  struct Case {
    const char* tipo;
    const char* modo;
  } cases[] = {{"antecipar", "todas"}, {"prorrogar", "todas"}, {"dividir", "uma"}};
  for (const Case& c : cases) {
    const std::int64_t id = advance_of({{1, "2025-03", 100}, {2, "2025-04", 200}, {3, "2025-05", 300}});
    const std::string before = dump();
    {
      testsupport::FailingAudit failing(db_file);
      // The comparison state is taken again while the failing audit is in place, so the check
      // after the throw sees nothing but what the operation left behind.
      const std::string with_trigger = dump();
      EXPECT_THROW(operate(id, c.tipo, {{"modo", c.modo}}), SQLite::Exception) << c.tipo;
      EXPECT_EQ(dump(), with_trigger) << c.tipo;
    }
    EXPECT_EQ(dump(), before) << c.tipo;
    // The same request succeeds once the failing audit is gone, which rules out that it was
    // refused for a reason of its own.
    EXPECT_EQ(message_of([&] { operate(id, c.tipo, {{"modo", c.modo}}); }), "") << c.tipo;
  }
}

TEST_F(Operations, TwoWritersWithLocksOfTheirOwnTakeTurns) {
  // As a second instance of the program would: each writer has its own lock, so only the
  // database's immediate transactions keep the operations apart.
  const std::int64_t id = advance_of({{1, "2025-03", 100}, {2, "2025-04", 200}, {3, "2025-05", 300}});
  const std::int64_t audits = count("SELECT COUNT(*) FROM audits");
  // Both threads add to this count, hence the atomic.
  std::atomic<int> done{0};
  auto writer = [&](int first) {
    // Declared before the book that uses it, so the lock outlives the book when the thread ends.
    std::recursive_mutex own;
    Payroll writer_book(db_file, {}, own);
    for (int k = 0; k < 12; ++k) {
      // The two writers start with opposite operations and alternate, so they keep moving the same
      // installments back and forth between March and April.
      const Json p = {{"plan_id", id}, {"month", M}, {"tipo", (k + first) % 2 ? "prorrogar" : "antecipar"}};
      try {
        writer_book.operar_vale(p);
        ++done;
      } catch (const Conflict&) {  // nothing left to move that way at that moment
      }
    }
  };
  std::thread a(writer, 0), b(writer, 1);
  a.join();
  b.join();
  // Each success must have left exactly one operation row and one audit, and the cents must still
  // add up to 100 + 200 + 300. A lost or doubled move would break one of these sums.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vale_operacoes"), done.load());
  EXPECT_EQ(count("SELECT COUNT(*) FROM audits"), audits + done.load());
  EXPECT_EQ(count("SELECT SUM(cents) FROM scheduled_items WHERE plan_id=" + std::to_string(id)), 600);
  // Without at least one success the comparisons above would hold trivially.
  EXPECT_GT(done.load(), 0);
}

}  // namespace
