// Plans: recurring values and "vale" advances in installments, their cancellation from a month
// on and the release of held items.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "payroll/constants.h"
#include "payroll/payroll.h"
#include "payroll/rows.h"
#include "payroll/validation.h"

namespace {

/// The most installments an advance may have.
constexpr std::int64_t MAX_INSTALLMENTS = 120;

/// The month that stands for "no end" where an open plan is compared with others.
constexpr std::string_view OPEN_END = payroll::LAST_MONTH;

/// A plan request, checked in full before the lock is taken.
struct PlanRequest {
  std::int64_t employee_id = 0;
  std::string rubric;
  std::string kind;
  std::string start;
  std::string end;  // empty: open
  std::int64_t amount = 0;
  std::int64_t total = 0;
  std::int64_t count = 0;
  std::string note;
  std::vector<std::int64_t> installments;  // cents of each installment, in order
  std::vector<std::string> months;         // month of each installment, in order
  bool replace_manual_first = false;
};

/// Installments of `total` in `count` parts: the floor of the quotient each, the cents left
/// over going one each to the first installments, so that they sum to the total exactly.
std::vector<std::int64_t> split(std::int64_t total, std::int64_t count) {
  std::int64_t base = total / count;
  std::int64_t remainder = total - base * count;
  if (base < 1) throw ValidationError("Cada parcela precisa ter pelo menos um centavo.");
  std::vector<std::int64_t> out;
  out.reserve(static_cast<std::size_t>(count));
  for (std::int64_t k = 1; k <= count; ++k) out.push_back(k <= remainder ? base + 1 : base);
  return out;
}

const std::string& text_or_empty(const Json& value) {
  static const std::string empty;
  return value.is_string() ? value.get_ref<const std::string&>() : empty;
}

PlanRequest validated_plan(const Json& p, const std::unordered_map<std::string, std::string>& kinds) {
  PlanRequest r;
  r.employee_id = payroll::integer(json_util::get(p, "employee_id"), "Funcionário");
  const Json& rubric = json_util::get(p, "rubric");
  const Json& kind = json_util::get(p, "kind");
  r.start = payroll::month(json_util::get(p, "start_month"));
  r.amount = payroll::cents(json_util::get(p, "amount_cents"), true);
  r.note = payroll::text(json_util::has(p, "note") ? p["note"] : Json(""), "Descrição", 160, true);

  r.rubric = text_or_empty(rubric);
  if (!rubric.is_string() || !kinds.contains(r.rubric) || payroll::is_internal_rubric(r.rubric))
    throw ValidationError("Rubrica não programável.");
  r.kind = text_or_empty(kind);
  if (r.kind != "installment" && r.kind != "recurring") throw ValidationError("Tipo de programação inválido.");

  const Json& end = json_util::get(p, "end_month");
  if (r.kind == "installment") {
    if (r.rubric != "vale") throw ValidationError("O parcelamento está disponível somente em Vales.");
    r.count = payroll::integer(json_util::get(p, "count"), "Quantidade de parcelas");
    if (r.count > MAX_INSTALLMENTS) throw ValidationError("Escolha de 1 a 120 parcelas.");
    const Json mode = json_util::has(p, "amount_mode") ? p["amount_mode"] : Json("total");
    if (mode != "total" && mode != "each") throw ValidationError("Modo de parcelamento inválido.");
    // Both factors are bounded (LIMIT × 120 fits), so the product is checked, never overflowed.
    r.total = payroll::cents(mode == "each" ? r.amount * r.count : r.amount, true);
    r.installments = split(r.total, r.count);
    for (std::int64_t k = 0; k < r.count; ++k) r.months.push_back(payroll::next_month(r.start, k));
    r.end = r.months.back();  // a given end is ignored: the count decides it
  } else if (json_util::truthy(end)) {
    r.end = payroll::month(end);
    if (r.end < r.start) throw ValidationError("Competência final anterior à inicial.");
  }
  r.replace_manual_first = json_util::is_true(json_util::get(p, "replace_manual_first"));
  return r;
}

}  // namespace

Json Payroll::create_plan(const Json& p) const {
  const PlanRequest r = validated_plan(p, kinds);
  std::int64_t plan_id = write([&](Connection& c) {
    assert_open(c, r.start);
    Json e = employee(c, r.employee_id);
    if (r.rubric == "salary" && payroll::row_text(e, "contract") == "FREELANCER")
      throw ValidationError("Freelancer usa diárias, não salário recorrente.");
    if (r.kind == "recurring") {
      // A plan cancelled at or before its own start never ran, so it overlaps nothing.
      if (c.int_value("SELECT 1 FROM plans WHERE employee_id=? AND rubric=? AND kind='recurring' AND start_month<=? "
                      "AND (end_month='' OR end_month>=?) AND (cancelled_from='' OR (cancelled_from>? AND "
                      "cancelled_from>start_month))",
                      {r.employee_id, r.rubric, r.end.empty() ? OPEN_END : std::string_view(r.end), r.start, r.start}))
        throw Conflict("Já existe recorrência sobreposta para essa pessoa e rubrica.");
    }
    for (const std::string& m : r.months) assert_open(c, m);
    if (r.replace_manual_first)
      c.run("DELETE FROM entries WHERE employee_id=? AND competence=? AND rubric=?", {r.employee_id, r.start, r.rubric});

    c.run(
        "INSERT INTO plans(employee_id,rubric,kind,start_month,end_month,amount_cents,total_cents,installments,note,"
        "created_at) VALUES(?,?,?,?,?,?,?,?,?,?)",
        {r.employee_id, r.rubric, r.kind, r.start, r.end, r.amount, r.total, r.count, r.note, payroll::stamp()});
    const std::int64_t id = c.last_insert_id();
    for (std::size_t k = 0; k < r.months.size(); ++k) {
      c.run(
          "INSERT INTO scheduled_items(plan_id,competence,cents,installment_no,installment_total,updated_at,"
          "comp_original) VALUES(?,?,?,?,?,?,?)",
          {id, r.months[k], r.installments[k], static_cast<std::int64_t>(k + 1), r.count, payroll::stamp(),
           r.months[k]});
      _prepare(c, r.months[k]);
    }
    _prepare(c, r.start);
    log(c, "Programação criada",
        fmt::format("#{} | {} | {} | {} | {} a {}", id, payroll::row_text(e, "reg"), r.rubric, r.kind, r.start,
                    r.end.empty() ? std::string_view("sem data final") : std::string_view(r.end)));
    return id;
  });
  return Json{{"ok", true}, {"plan_id", plan_id}, {"installments", r.installments}};
}

Json Payroll::cancel_plan(const Json& p) const {
  const std::int64_t plan_id = payroll::integer(json_util::get(p, "plan_id"), "Plano");
  const std::string month = payroll::month(json_util::get(p, "from_month"));
  write([&](Connection& c) {
    assert_open(c, month);
    auto plan = c.row("SELECT * FROM plans WHERE id=?", {plan_id});
    if (!plan) throw ValidationError("Programação não encontrada.");
    if (c.int_value("SELECT 1 FROM scheduled_items i JOIN month_closures f ON f.competence=i.competence WHERE "
                    "i.plan_id=? AND i.competence>=? AND i.state!='cancelled'",
                    {plan_id, month}))
      throw Conflict("Há competência fechada nesse intervalo. Cancele a partir de uma competência posterior.");
    // A later request never moves the cut forward: items already cancelled stay cancelled.
    const std::string_view stored = payroll::row_text(*plan, "cancelled_from");
    const std::string cut(!stored.empty() && stored < month ? stored : std::string_view(month));
    c.run("UPDATE plans SET cancelled_from=? WHERE id=?", {cut, plan_id});
    c.run(
        "UPDATE scheduled_items SET state='cancelled',reason='Cancelamento solicitado',updated_at=? WHERE plan_id=? "
        "AND competence>=?",
        {payroll::stamp(), plan_id, cut});
    log(c, "Programação encerrada", fmt::format("#{} | a partir de {}; anteriores preservadas", plan_id, cut));
  });
  return Json{{"ok", true}};
}

Json Payroll::release_item(const Json& p) const {
  const std::int64_t plan_id = payroll::integer(json_util::get(p, "plan_id"), "Plano");
  const std::string month = payroll::month(json_util::get(p, "month"));
  write([&](Connection& c) {
    assert_open(c, month);
    // The month's items are released together once any of them is held, whichever the database
    // lists first: a posted installment moved into the month would otherwise be held again by
    // the next preparation, as the employee is still inactive. A cancelled item stays cancelled.
    const int released = c.run(
        "UPDATE scheduled_items SET state='released',reason='Liberado manualmente',updated_at=? WHERE plan_id=? AND "
        "competence=? AND state!='cancelled' AND EXISTS (SELECT 1 FROM scheduled_items WHERE plan_id=? AND "
        "competence=? AND state='held')",
        {payroll::stamp(), plan_id, month, plan_id, month});
    if (released == 0) throw ValidationError("Não há parcela retida para liberar.");
    log(c, "Lançamento retido liberado", fmt::format("#{} | {} | confirmação manual", plan_id, month));
  });
  return Json{{"ok", true}};
}
