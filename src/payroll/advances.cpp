// Installment advances reshaped around one month: moving an installment (whole or in part) to
// another month, listing an advance's schedule, and the operations that anticipate, postpone or
// split installments, each recorded with the schedule before and after.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/errors.h"
#include "common/json_text.h"
#include "payroll/advances.h"
#include "payroll/constants.h"
#include "payroll/month_support.h"
#include "payroll/payroll.h"
#include "payroll/request_fields.h"
#include "payroll/rows.h"
#include "payroll/validation.h"

namespace {

using payroll::append;
using payroll::object_with_room;
using payroll::row_int;
using payroll::row_text;

/// An operation request, checked before the lock is taken.
struct OperationRequest {
  std::int64_t plan_id = 0;
  std::string month;  // M, the month the operation is made around
  std::string tipo;
  std::string modo;
};

// Checks the fields that need no stored data. The amount for a split is left to
// Reshaping::dividir, because its limits depend on the installments found in the month.
OperationRequest validated_operation(const Json& p) {
  OperationRequest r;
  r.plan_id = payroll::integer(json_util::get(p, "plan_id"), "Vale");
  r.month = payroll::month(json_util::get(p, "month"));
  const Json& tipo = json_util::get(p, "tipo");
  // The type is tested first because get_ref needs a string value.
  if (!tipo.is_string() || !payroll::contains(payroll::TIPOS_OPERACAO, tipo.get_ref<const std::string&>()))
    throw ValidationError("Operação inválida.");
  r.tipo = tipo.get<std::string>();
  const Json modo = payroll::field_or(p, "modo", "uma");
  if (modo != "uma" && modo != "todas") throw ValidationError("Escolha como as demais parcelas ficam.");
  r.modo = modo.get<std::string>();
  return r;
}

/// One unpaid installment of the schedule as it was before the operation.
struct Installment {
  std::int64_t id = 0;
  // A split leaves parts of one installment in two months under the same number, so `no` alone
  // does not identify a row.
  std::int64_t no = 0;
  std::string competence;
  std::int64_t cents = 0;
};

/// The operation's work: the unpaid installments of M and after M, the moves, and the amount
/// and count it records.
class Reshaping {
 public:
  // Sorts the unpaid installments into those of M and those after it; unpaid ones in earlier
  // months are left alone. The text order of months is relied on as calendar order.
  Reshaping(const Payroll& book, db::Connection& c, const OperationRequest& r, const Json& schedule)
      : book_(book), c_(c), m_(r.month), all_(r.modo == "todas") {
    for (const Json& record : schedule) {
      if (json_util::is_true(json_util::get(record, "paga"))) continue;
      Installment i{row_int(record, "id"), row_int(record, "no"), std::string(row_text(record, "competence")),
                    row_int(record, "cents")};
      if (i.competence == m_)
        current_.push_back(std::move(i));
      else if (i.competence > m_)
        later_.push_back(std::move(i));
    }
    std::stable_sort(later_.begin(), later_.end(), [](const Installment& a, const Installment& b) {
      return a.competence != b.competence ? a.competence < b.competence : a.no < b.no;
    });
  }

  // With M at 2024-03 and installments in 04, 05 and 06, "uma" moves only 04 to 03; "todas" also
  // moves 05 to 04 and 06 to 05. `valor` records the first installment alone, while `afetadas`
  // counts all those moved.
  void antecipar() {
    if (later_.empty()) throw Conflict("Não há parcela futura para antecipar.");
    move(later_.front(), m_);
    valor = later_.front().cents;
    afetadas = 1;
    if (!all_) return;
    // Ascending months: each installment lands in a month whose own installments have already moved.
    for (std::size_t k = 1; k < later_.size(); ++k) {
      move(later_[k], payroll::next_month(later_[k].competence, -1));
      ++afetadas;
    }
  }

  // With M at 2024-03 and installments in 03, 04 and 05, "todas" moves 05 to 06, 04 to 05 and then
  // 03 to 04. With "uma", the installment of 03 joins whatever 04 already holds. `valor` sums only
  // the installments of M, while `afetadas` also counts the later ones.
  void prorrogar() {
    if (current_.empty()) throw Conflict("Não há parcela nesta competência para prorrogar.");
    if (all_) {
      // Latest month first, so that each installment moves into a month already emptied; within
      // one month the installments keep their ascending numbers (a stable sort, not a reversal).
      std::vector<Installment> latest_first = later_;
      std::stable_sort(latest_first.begin(), latest_first.end(),
                       [](const Installment& a, const Installment& b) { return a.competence > b.competence; });
      for (const Installment& i : latest_first) {
        move(i, payroll::next_month(i.competence));
        ++afetadas;
      }
    }
    const std::string next = payroll::next_month(m_);
    for (const Installment& i : current_) {
      move(i, next);
      ++afetadas;
      valor += i.cents;
    }
  }

  void dividir(const Json& p) {
    if (current_.empty()) throw Conflict("Não há parcela nesta competência para dividir.");
    std::int64_t total = 0;
    for (const Installment& i : current_) total += i.cents;
    // Without a given amount, half is paid now, rounded down: a total of 10001 leaves 5000 in M
    // and moves 5001.
    const std::int64_t now = payroll::cents(payroll::field_or(p, "valor_agora_cents", total / 2));
    if (now <= 0 || now >= total)
      throw ValidationError("O valor pago agora deve ser maior que zero e menor que a parcela.");
    valor = total - now;
    afetadas = 1;
    // The highest installment numbers go first, so at most one installment is cut in two.
    std::vector<Installment> highest_first = current_;
    // With installment 1 of 6000, installment 2 of 4000 and 5000 to move, installment 2 goes whole
    // and 1000 is cut from installment 1.
    std::stable_sort(highest_first.begin(), highest_first.end(),
                     [](const Installment& a, const Installment& b) { return a.no > b.no; });
    const std::string next = payroll::next_month(m_);
    std::int64_t rest = valor;
    for (const Installment& i : highest_first) {
      // Stops before a part of zero, which _mover would refuse.
      if (rest == 0) break;
      const std::int64_t part = std::min(rest, i.cents);
      book_._mover(c_, i.id, next, part);
      rest -= part;
    }
  }

  // Results of the one operation run on this object; operar_vale reads them afterwards for the
  // record and the log.
  std::int64_t valor = 0;
  std::int64_t afetadas = 0;

 private:
  void move(const Installment& i, const std::string& target) { book_._mover(c_, i.id, target); }

  const Payroll& book_;
  db::Connection& c_;
  // A reference to the request's month, so the OperationRequest must outlive this object.
  const std::string& m_;
  const bool all_;
  std::vector<Installment> current_;
  std::vector<Installment> later_;
};

/// The greatest month of the schedule, paid items included; `fallback` when it is empty.
std::string last_month(const Json& schedule, std::string_view fallback) {
  std::string last;
  for (const Json& record : schedule) last = std::max(last, std::string(row_text(record, "competence")));
  return schedule.empty() ? std::string(fallback) : last;
}

}  // namespace

// Moves `cents` of an item to month `destino`, or all the item holds at that moment when no amount
// is given. What leaves one row is added to another, so the plan's total is unchanged. Only the
// destination is checked for being open; the source month is the caller's to check. A whole move
// deletes the source row, so its id must not be used again.
void Payroll::_mover(Connection& c, std::int64_t item_id, std::string_view destino,
                     std::optional<std::int64_t> cents) const {
  auto item = c.row("SELECT * FROM scheduled_items WHERE id=?", {item_id});
  if (!item) throw std::logic_error(fmt::format("scheduled item {} does not exist", item_id));
  const std::int64_t held = row_int(*item, "cents");
  const std::int64_t amount = cents.value_or(held);
  if (amount <= 0 || amount > held) throw ValidationError("Valor inválido para mover.");
  const std::string competence(row_text(*item, "competence"));
  // A move to the same month ends here; going on would add the amount to the row and then take it
  // away or delete the row.
  if (destino == competence) return;
  assert_open(c, destino);

  const std::int64_t plan_id = row_int(*item, "plan_id");
  const std::int64_t number = row_int(*item, "installment_no");
  // Looks for another part of the same installment in the target month, so that split parts join
  // again: 2500 moved onto a waiting 1500 makes one row of 4000.
  auto existing = c.int_value("SELECT id FROM scheduled_items WHERE plan_id=? AND competence=? AND installment_no=?",
                              {plan_id, destino, number});
  if (existing) {
    c.run("UPDATE scheduled_items SET cents=cents+?,state='posted',reason='',updated_at=? WHERE id=?",
          {amount, payroll::stamp(), *existing});
  } else {
    // The first move records the month being left as the original; later moves pass that value on,
    // so _cronograma compares with the month first planned and not with the last stop.
    const std::string_view original = row_text(*item, "comp_original");
    c.run(
        "INSERT INTO scheduled_items(plan_id,competence,cents,installment_no,installment_total,state,reason,"
        "updated_at,comp_original) VALUES(?,?,?,?,?,'posted','',?,?)",
        {plan_id, destino, amount, number, row_int(*item, "installment_total"), payroll::stamp(),
         original.empty() ? std::string_view(competence) : original});
  }
  // A row emptied by the move is deleted rather than kept at zero cents.
  if (amount == held)
    c.run("DELETE FROM scheduled_items WHERE id=?", {item_id});
  else
    c.run("UPDATE scheduled_items SET cents=cents-?,updated_at=? WHERE id=?", {amount, payroll::stamp(), item_id});
}

// Lists the plan's items that are not cancelled. An item counts as paid when its month is in
// month_closures; no payment mark is read from the item itself.
Json Payroll::_cronograma(Connection& c, std::int64_t pid) const {
  std::unordered_set<std::string> closed;
  {
    auto stmt = c.query("SELECT competence FROM month_closures");
    while (stmt.executeStep()) closed.insert(stmt.getColumn(0).getString());
  }
  Json schedule = Json::array();
  for (const Json& row : c.rows("SELECT * FROM scheduled_items WHERE plan_id=? AND state!='cancelled' ORDER BY "
                                "installment_no,competence",
                                {pid})) {
    const std::string competence(row_text(row, "competence"));
    const std::string_view stored = row_text(row, "comp_original");
    // An item that has no recorded original month is treated as never moved, so its `movimento` is
    // empty.
    const std::string original(stored.empty() ? std::string_view(competence) : stored);
    Json record = object_with_room(8);
    append(record, "id", row_int(row, "id"));
    append(record, "no", row_int(row, "installment_no"));
    append(record, "total", row_int(row, "installment_total"));
    append(record, "comp_original", original);
    append(record, "competence", competence);
    append(record, "cents", row_int(row, "cents"));
    append(record, "paga", closed.contains(competence));
    // An item first planned for 2024-05 and now in 2024-04 is "antecipada"; in 2024-06 it is
    // "prorrogada".
    append(record, "movimento", competence < original ? "antecipada" : competence > original ? "prorrogada" : "");
    schedule.push_back(std::move(record));
  }
  return schedule;
}

// Runs the checks, the moves and the operation's record inside one write, with the schedule read
// before and after the moves.
Json Payroll::operar_vale(const Json& p) const {
  const OperationRequest r = validated_operation(p);
  const std::int64_t operation_id = write([&](Connection& c) {
    auto plan = c.row("SELECT * FROM plans WHERE id=?", {r.plan_id});
    if (!plan || row_text(*plan, "kind") != "installment")
      throw ValidationError("Esta programação não é um vale parcelado.");
    if (!row_text(*plan, "cancelled_from").empty()) throw Conflict("Vale encerrado: não aceita operações.");
    assert_open(c, r.month);
    // Closed months chain through carried balances: nothing may change under a later closing.
    if (c.int_value("SELECT 1 FROM month_closures WHERE competence>?", {r.month}))
      throw Conflict("Há competência posterior já fechada. Faça a operação na competência aberta mais recente.");

    // This reading serves twice: as the list of installments Reshaping works from and as the
    // stored "antes".
    const Json antes = _cronograma(c, r.plan_id);
    Reshaping work(*this, c, r, antes);
    // Any tipo other than the first two runs dividir, so a key added to TIPOS_OPERACAO needs its
    // own branch here.
    if (r.tipo == "antecipar")
      work.antecipar();
    else if (r.tipo == "prorrogar")
      work.prorrogar();
    else
      work.dividir(p);
    const Json depois = _cronograma(c, r.plan_id);

    // Moves can push the last installment past the plan's end or pull it back, so end_month is
    // taken again from the new schedule.
    c.run("UPDATE plans SET end_month=? WHERE id=?", {last_month(depois, row_text(*plan, "end_month")), r.plan_id});
    c.run(
        "INSERT INTO vale_operacoes(plan_id,tipo,modo,competencia,valor_cents,parcelas,antes,depois,criado) "
        "VALUES(?,?,?,?,?,?,?,?,?)",
        {r.plan_id, r.tipo, r.modo, r.month, work.valor, work.afetadas, json_text::dumps(antes, true),
         json_text::dumps(depois, true), payroll::stamp()});
    // Taken right after the INSERT, before any further statement on this connection can change the
    // last inserted id.
    const std::int64_t id = c.last_insert_id();
    const Json e = employee(c, json_util::get(*plan, "employee_id"));
    log(c, payroll::label_of(payroll::TIPOS_OPERACAO, r.tipo),
        fmt::format("{} | {} | {} | {} | {} centavos", payroll::advance_number(r.plan_id), row_text(e, "reg"), r.month,
                    r.modo == "todas" ? "demais acompanham" : "demais mantidas", work.valor));
    return id;
  });
  return Json{{"ok", true}, {"operacao_id", operation_id}};
}
