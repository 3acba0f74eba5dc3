#pragma once
// The management reports: read-only views over a month state and a few tables. Nothing here
// writes, takes a lock, or begins, commits or closes a transaction; a report that reads the
// database does so through the caller's connection, or through the book's own reads of month
// states. Today's date is always the caller's: every report that judges dates is given it.
//
// Each report that reads a month state is made from the state's facts (month_facts.h); the forms
// that take a MonthState document take its facts first, so both forms give the same result.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/calendar.h"
#include "common/json.h"
#include "common/sqlite.h"
#include "gestao/month_facts.h"
#include "payroll/constants.h"
#include "payroll/payroll.h"

namespace gestao {

/// The payment origins, in their listing order.
inline constexpr payroll::Labels<5> ORIGENS{{
    {"folha", "Folha / holerites normais"},
    {"ferias", "Férias"},
    {"freelancer", "Freelancers"},
    {"rescisao", "Rescisões"},
    {"saldo", "Saldo negativo anterior"},
}};

/// Days before a concession deadline from which owed vacation counts as due soon.
inline constexpr int DIAS_ALERTA_FERIAS = 60;

// ---- month summary and payment origins ------------------------------------------------------

/// One month's figures from its positive (employee, rubric) totals. `rubricas` and `pessoas`
/// keep each key where it first occurs among the state's entries.
struct MonthSummary {
  std::int64_t credits = 0;
  std::int64_t debits = 0;
  std::vector<std::pair<std::string, std::int64_t>> rubricas;  // rubric id → unsigned total
  std::vector<std::pair<std::int64_t, std::int64_t>> pessoas;  // employee id → credits − debits
  std::int64_t net = 0;
  std::int64_t efetivo = 0;  // the sum of the positive person nets: what the month pays out

  /// The person's signed net, or nothing when the person has no entry in the month.
  std::optional<std::int64_t> pessoa(std::int64_t employee_id) const;
};

/// The origin id of a component of this type, rubric and source: the first of freelancer (type
/// "freelance"), rescisao (rubric "rescisao"), ferias (source "ferias" or rubric
/// "ferias"/"ferias_desc"), saldo (rubric "saldo_neg") that matches; folha otherwise.
std::string_view origin_of(std::string_view type, std::string_view rubric, std::string_view source);

/// The origin id of one MonthComponent (origin_of its type, rubric and source).
std::string_view _origem(const Json& comp);

/// OriginTotals of all five origins in the order of ORIGENS: {id, label, credits, debits, net,
/// pessoas}. Components whose `state` is set to anything but "posted"/"released" are skipped.
Json origens(const Payroll& pr, const MonthFacts& month);
Json origens(const Payroll& pr, const Json& state);

/// The MonthSummary of the state's entries, kinds from `pr.kinds` (an unknown rubric is a debit).
MonthSummary resumo(const Payroll& pr, const MonthFacts& month);
MonthSummary resumo(const Payroll& pr, const Json& state);

// ---- evolution over months ------------------------------------------------------------------

/// EvolutionSeries {meses} of the `n` months ending at `m`, oldest first; empty when n < 1.
/// An open month without entries is {month, vazio: true}. A series that would begin before
/// 1900-01 raises the month's ValidationError before any state is read. The states come from
/// `months`, or from the book's own reads of month states.
Json evolucao(const Payroll& pr, std::string_view m, std::int64_t n, Months& months);
Json evolucao(const Payroll& pr, std::string_view m, std::int64_t n = 12);

// ---- pre-closing checklist ------------------------------------------------------------------

/// PendingChecklist {itens (the seven checks, always), alta, total} of one month state.
Json pendencias(const Payroll& pr, const MonthFacts& month);
Json pendencias(const Payroll& pr, const Json& state);

// ---- comparison with the previous month -----------------------------------------------------

/// MonthComparison of `m` (already validated) with the month before it: totals, every rubric,
/// and at most 30 people whose net changed by at least 100.00 and 20 %. ValidationError when
/// `m` is 1900-01, before any state is read. The states come from `months`, or from the book's
/// own reads of month states.
Json comparativo(const Payroll& pr, std::string_view m, Months& months);
Json comparativo(const Payroll& pr, std::string_view m);

// ---- vacation acquisition periods -----------------------------------------------------------

/// `d` moved `anos` years on; 29 February becomes 28 February in a year without it.
calendar::Date _mais_anos(calendar::Date d, int anos);

/// VacationPeriods of each CLT employee in force among `employees` (EmployeeRecords), in their
/// order, judged on `hoje`. The vacation records in force are read live through `c`.
Json periodos(db::Connection& c, const std::vector<Employee>& employees, calendar::Date hoje);
Json periodos(db::Connection& c, const Json& employees, calendar::Date hoje);

// ---- calendar of the month ------------------------------------------------------------------

/// MonthCalendar {month, eventos} of the state's month: vacations, returns, notice ends,
/// terminations, anniversaries, concession deadlines (periods judged on `hoje`), last
/// installments and the closing reminder, by date then kind. `pr` is not consulted. The first
/// form takes the state's `month` and its employee records.
Json calendario(db::Connection& c, std::string_view month, const std::vector<Employee>& employees,
                calendar::Date hoje);
Json calendario(const Payroll& pr, db::Connection& c, const Json& state, calendar::Date hoje);

// ---- reminders ------------------------------------------------------------------------------

/// The Reminder list ({prioridade, texto, acao}), "alta" first, then "media", then "info",
/// each group in the order produced. Every date test is made on `hoje`; the state supplies the
/// employee records and the checklist. `ultimo_backup` is the date of the last backup, if any.
Json lembretes(const Payroll& pr, db::Connection& c, const MonthFacts& month,
               const std::optional<calendar::Date>& ultimo_backup, calendar::Date hoje);
Json lembretes(const Payroll& pr, db::Connection& c, const Json& state,
               const std::optional<calendar::Date>& ultimo_backup, calendar::Date hoje);

// ---- month states read through the book ---------------------------------------------------

/// Month states read with `Payroll::get_state`, each month once: the source of the forms of the
/// reports that are given no other.
class BookMonths : public Months {
 public:
  explicit BookMonths(const Payroll& pr) : pr_(pr) {}

 protected:
  std::shared_ptr<const MonthFacts> read(const std::string& m) override;

 private:
  const Payroll& pr_;
};

}  // namespace gestao
