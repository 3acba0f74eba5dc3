#pragma once
// The payroll book: the object whose operations create, change and read the payroll records.
// A book is built per request (server::payroll()); it holds no connection and no cached data.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/json.h"
#include "common/sqlite.h"
#include "payroll/constants.h"

class Payroll {
 public:
  using Connection = ::db::Connection;

  /// Keeps `rubrics` less any record with an internal id, then appends the five internal
  /// rubrics; a record without `id` or `kind` is refused. Touches no file.
  Payroll(std::filesystem::path path, const std::vector<Json>& rubrics, std::recursive_mutex& lock = payroll::LOCK);

  const std::filesystem::path path;
  const std::vector<Json> rubrics;
  const std::unordered_map<std::string, std::string> kinds;  // rubric id → "credit" | "debit"
  std::recursive_mutex& lock;

  // ---- core services -------------------------------------------------------------------

  /// One connection for one unit of work (20 s busy wait, foreign keys on). A read scope
  /// (`write` false) begins no transaction and cannot write (db::read_unit); a write scope is
  /// one immediate transaction, committed when `fn` returns and rolled back when it throws, for
  /// a caller that already holds the book's lock across several scopes.
  template <class Fn>
  decltype(auto) db(bool write, Fn&& fn) const {
    if (!write) return ::db::read_unit(path, BUSY, fn);
    Connection c(path, BUSY);
    c.begin_immediate();
    return ::db::unit_of_work(c, fn);
  }

  /// The pattern of every writing operation: the write unit of work under the book's lock
  /// (server::MUTEX in the running program).
  template <class Fn>
  decltype(auto) write(Fn&& fn) const {
    return ::db::write_unit(path, lock, BUSY, std::forward<Fn>(fn));
  }

  /// How long a scope's statements wait for another connection's lock.
  static constexpr std::chrono::seconds BUSY{20};

  /// Appends one audit row in the caller's transaction (detail cut to 700 code points).
  void log(Connection& c, std::string_view action, std::string_view detail) const;

  /// Copies the whole database to backups/kavu_<local date time with microseconds>_<reason>.sqlite3.
  std::filesystem::path backup(std::string_view reason = "antes_migracao_v2") const;

  /// Brings the database to schema version 310; Conflict when it is newer.
  void migrate() const;

  /// Conflict when month `m` is closed (validation error when `m` is not a month).
  void assert_open(Connection& c, std::string_view m) const;

  /// The employee's row keyed by column name; "Funcionário inválido." / "Funcionário não encontrado.".
  Json employee(Connection& c, const Json& eid) const;

  // ---- employee status ------------------------------------------------------------------

  /// The status id of employee record `e` in month `m`, given absence rows of any employees.
  static std::string_view status(const Json& e, const Json& absences, std::string_view m);

  /// Conflict when day `d` may not be marked for the freelancer (absences of that employee only).
  static void check_work_day(const Json& e, const Json& absences, std::string_view d);

  // ---- employees and absences ----------------------------------------------------------

  /// Creates an employee (no `eid`) or updates employee `eid` in part; {ok, employee_id}.
  Json save_employee(const Json& p, const std::optional<Json>& eid = std::nullopt) const;
  /// Sets the termination date of `employee_id` to `date`, keeping all history; {ok}.
  Json archive(const Json& p) const;
  /// Clears the termination date of `employee_id` and makes it active again; {ok}.
  Json unarchive(const Json& p) const;
  /// Registers an INSS or vacation absence that overlaps none of the employee's; {ok}.
  Json add_absence(const Json& p) const;
  /// Deletes absence `absence_id`; {ok}.
  Json remove_absence(const Json& p) const;

  // ---- month payroll -------------------------------------------------------------------

  /// Saves a column of manual values (one rubric, one month) in one transaction; {ok, updated}.
  Json save_manual(const Json& p) const;
  /// save_manual, each item also carrying `expected`: the entry row its caller read (`cents`,
  /// `source`, `updated_at`), or null for none; and optionally `source` ("manual", "pdf" or
  /// "compras", default "manual"), the origin stored with the amount, so that undoing a change
  /// gives an imported value back as imported. Under the same lock and transaction as the writes,
  /// every item's entry is compared with its `expected` first: when any differs, StaleValues with
  /// [{employee_id, atual: the entry row now or null}] for those items, and nothing is written.
  /// {ok, updated, updated_at: the stamp written}.
  Json save_manual_checked(const Json& p) const;

  /// The vacation base setting `ferias_base`: "mes" (the month's real days) or "30" (a
  /// commercial month, also for a missing or unknown value); surrounding double quotes ignored.
  std::string _base_ferias(Connection& c) const;

  /// (worked days, total days) of month `comp` around the vacation `ini`..`fim` under `base`.
  static std::pair<int, int> _dias_comp(std::string_view comp, std::string_view ini, std::string_view fim,
                                        std::string_view base = "30");

  /// The employee's plan occurrences of month `comp` (array of PlanOccurrence records).
  Json _ocorrencias(Connection& c, std::int64_t eid, std::string_view comp) const;

  /// The VacationCalculation of `ferias` row `f`: per-month adjustments and payslip figures.
  Json _calc_ferias(Connection& c, const Json& f, std::string_view base = "30") const;

  /// The employee's active termination fields (deslig_tipo, aviso_inicio, aviso_fim,
  /// deslig_data), or an empty object.
  Json _aviso(Connection& c, std::int64_t eid) const;

  /// Prepares month `m` in the caller's write transaction: creates the month's recurring items
  /// and posts or holds its open items by status. The count of changes; 0 for a closed month.
  std::int64_t _prepare(Connection& c, std::string_view m) const;

  /// Prepares month `m` under the lock, with an audit row when something changed:
  /// {"ok": true, "changed": count}.
  Json prepare(const Json& m) const;

  /// The MonthState document of month `m`, computed from the tables, or a closed month's
  /// snapshot (unless `ignore_closed`), read in one read transaction so that it shows one version
  /// of the database. Reads only; takes no lock.
  Json get_state(const Json& m, bool ignore_closed = false) const;

  /// Appends the JSON text of get_state(m) on the caller's connection `c` to `out`, with the
  /// members of `additions` set on it (appended to an open month's document). Byte for byte the
  /// text of the document; no document is built for an open month. Its reads run in one read
  /// transaction (the caller's, when `c` is in one already).
  void write_state(Connection& c, const Json& m, std::string& out, const Json& additions) const;

  /// Employee `eid`'s part of month `m`'s state, in the state's own form: `month`, then the
  /// members that list people's records (`ferias`, `rescisoes`, `em_aviso`, `employees`,
  /// `entries`, `manual_entries`, `components`, `scheduled_items`, `absences`) holding only the
  /// employee's, each as the whole state gives it, then `closed` and `closed_at`; a closed month's
  /// is cut from its snapshot, with `saldos_transportados` too. "Funcionário inválido." /
  /// "Funcionário não encontrado." as `employee` says them. Read in one read transaction; takes
  /// no lock.
  Json person_state(const Json& m, std::int64_t eid) const;

  /// The MonthReport of month `m`: totals by sector and rubric, negatives, vacations paid,
  /// terminations and held items, condensed from the month state.
  Json report(const Json& m) const;
  /// The same of month `m`'s state already read: `state` as get_state(m) gave it.
  Json report(const Json& m, const Json& state) const;

  // ---- plans ---------------------------------------------------------------------------

  /// Creates a recurring plan or a "vale" advance in installments, with the advance's items,
  /// and prepares the months it touches; {ok, plan_id, installments}.
  Json create_plan(const Json& p) const;
  /// Cancels plan `plan_id` from `from_month` on (never later than an earlier cut); {ok}.
  Json cancel_plan(const Json& p) const;
  /// When plan `plan_id` has a held item in `month`, releases every item it has there that is not
  /// cancelled, so that they count; {ok}.
  Json release_item(const Json& p) const;

  // ---- closing and reopening -------------------------------------------------------------

  /// Closes month `m`: its state frozen as a snapshot, negative nets carried into the next
  /// month; {ok} or {ok, already_closed}.
  Json close(const Json& m) const;
  /// Reopens month `m` within PRAZO_REABERTURA_DIAS days of its closing, removing its snapshot
  /// and carried balances; {ok}.
  Json reopen(const Json& m) const;

  // ---- advances --------------------------------------------------------------------------

  /// Moves scheduled item `item_id` (whole, or `cents` of it) to month `destino` in the caller's
  /// write transaction, adding it to the plan's item of the same installment number there when
  /// there is one; the moved piece is posted and keeps the month its installment was first
  /// scheduled in. "Valor inválido para mover." before anything else; no effect when `destino`
  /// is the item's own month; Conflict for a closed destination.
  void _mover(Connection& c, std::int64_t item_id, std::string_view destino,
              std::optional<std::int64_t> cents = std::nullopt) const;

  /// The plan's schedule: an AdvanceScheduleItem record (id, no, total, comp_original,
  /// competence, cents, paga, movimento) per item that is not cancelled, by installment number
  /// then month. Empty for a plan id that matches no plan.
  Json _cronograma(Connection& c, std::int64_t pid) const;

  /// Anticipates (`antecipar`), postpones (`prorrogar`) or splits (`dividir`) the installments
  /// of advance `plan_id` around month `month`, the later ones following when `modo` is "todas";
  /// records the schedule before and after; {ok, operacao_id}.
  Json operar_vale(const Json& p) const;

  /// The AdvanceView of advance `pid` (an integer or its decimal text): plan, number, employee,
  /// reference salary, schedule, balance and operations. Reads only; takes no lock.
  Json vale(const Json& pid) const;

  /// Every plan of every employee as PlanSummary records, newest first. Reads only.
  Json plans() const;
  /// The records of plans() whose `employee_id` is `employee_id`, read on the caller's `c`.
  Json plans(Connection& c, std::int64_t employee_id) const;

  // ---- freelancer days, terminations and vacations --------------------------------------

  /// Replaces a freelancer's days of `month` with `days`: a kept day keeps its stored price,
  /// a new one takes the current day rate (every day does when `reprice` is true), and only
  /// new days are checked against the record; {ok, days, total_cents}.
  Json save_days(const Json& p) const;

  /// The FreelanceCalendar of freelancer `eid` in month `m`: record, stored days, every
  /// absence, total and closed flag. Reads only; takes no lock.
  Json calendar(const Json& eid, const Json& m) const;

  /// Registers the employee's termination (kind, notice dates, date, remark) and writes its
  /// date as `terminated_on`; {ok, competencia_rescisao}.
  Json desligar(const Json& p) const;

  /// Cancels the active termination, deleting its month's amounts and clearing
  /// `terminated_on`; {ok}.
  Json cancelar_desligamento(const Json& p) const;

  /// Stores the typed termination amounts of the termination month, replacing all of them; {ok}.
  Json salvar_rescisao(const Json& p) const;

  /// Registers a CLT employee's vacation of 5 to 30 days, paid in its start month or the month
  /// before; {ok, ferias_id, competencia}.
  Json registrar_ferias(const Json& p) const;

  /// Replaces the gross pay, deductions and note of an active vacation record; {ok}.
  Json salvar_ferias(const Json& p) const;

  /// Cancels an active vacation record for good; {ok}.
  Json cancelar_ferias(const Json& p) const;

  /// Sets (or clears, with an empty date) the date up to which the employee's earlier
  /// vacations are settled; {ok}.
  Json ferias_anteriores(const Json& p) const;

 private:
  static std::vector<Json> catalogue(const std::vector<Json>& rubrics);
  static std::unordered_map<std::string, std::string> kinds_of(const std::vector<Json>& rubrics);
};
