#include "server/restore_rehearsal.h"

#include <sqlite3.h>

#include <SQLiteCpp/Exception.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/errors.h"
#include "gestao/gestao.h"
#include "payroll/data_access.h"
#include "payroll/validation.h"

namespace server {

namespace {

// Every month a row of the file belongs to: each is a month some screen of the program opens.
constexpr const char* MONTHS =
    "SELECT competence FROM entries UNION SELECT competence FROM scheduled_items "
    "UNION SELECT substr(work_date,1,7) FROM free_days UNION SELECT competence FROM month_closures "
    "UNION SELECT competence FROM rescisoes UNION SELECT competencia FROM ferias "
    "UNION SELECT substr(inicio,1,7) FROM ferias UNION SELECT substr(fim,1,7) FROM ferias "
    "UNION SELECT substr(start_date,1,7) FROM absences UNION SELECT destino FROM saldos_negativos "
    "UNION SELECT competence FROM compras_itens UNION SELECT competence FROM imports "
    "UNION SELECT substr(data,1,7) FROM desligamentos UNION SELECT value FROM settings WHERE key='current_month'";

/// The month-state reads of the reports, each month read once through the book.
class Reads : public gestao::Months {
 public:
  explicit Reads(const Payroll& pr) : pr_(pr) {}

 protected:
  std::shared_ptr<const gestao::MonthFacts> read(const std::string& m) override {
    return std::make_shared<const gestao::MonthFacts>(gestao::MonthFacts::from_state(pr_.get_state(m)));
  }

 private:
  const Payroll& pr_;
};

/// A read that failed, in the person's words: a refusal the program itself would have given
/// says what it is; anything else is a read the program cannot make of what the file holds.
std::string falha(const std::exception& e) {
  if (dynamic_cast<const ValidationError*>(&e)) {
    std::string text = e.what();
    if (text.ends_with('.')) text.pop_back();
    return "o programa recusa o que o arquivo guarda (" + text + ")";
  }
  return "o programa não consegue ler o que o arquivo guarda";
}

class Rehearsal {
 public:
  Rehearsal(const std::filesystem::path& file, wallclock::TimePoint now)
      : c_(file, std::chrono::seconds(10)),
        catalogue_(rubricas(c_)),
        book_(file, catalogue_, lock_),
        today_(wallclock::date_of_wall(wallclock::local_wall(now))),
        now_(now),
        months_(book_) {}

  std::optional<Achado> run() {
    if (auto a = rows_refusal(c_, catalogue_, now_)) return a;
    for (const std::string& m : months()) {
      if (auto a = month(m)) return a;
    }
    return others();
  }

 private:
  /// Runs `read`; a failure other than the engine's is the refusal of `what` in month `m`.
  template <class Fn>
  std::optional<Achado> reading(const std::string& m, const char* what, Fn&& read) {
    try {
      return read();
    } catch (const SQLite::Exception&) {
      throw;
    } catch (const std::exception& e) {
      return Achado{m, "", what, falha(e)};
    }
  }

  std::set<std::string> months() {
    std::set<std::string> out;
    auto rows = c_.query(MONTHS);
    while (rows.executeStep())
      if (rows.getColumn(0).getType() == SQLITE_TEXT && payroll::is_month(rows.getColumn(0).getString()))
        out.insert(rows.getColumn(0).getString());
    out.insert(wallclock::format_local(now_, "%Y-%m"));
    return out;
  }

  std::optional<Achado> month(const std::string& m) {
    if (auto a = reading(m, "estado do mês", [&]() -> std::optional<Achado> {
          std::string text;
          book_.write_state(c_, m, text, Json{{"has_logo", false}});
          const Json state = book_.get_state(m);
          if (json_util::is_true(json_util::get(state, "closed"))) return snapshot_refusal(state, m);
          return std::nullopt;
        }))
      return a;
    if (auto a = reading(m, "relatório do mês", [&]() -> std::optional<Achado> {
          (void)book_.report(m);
          return std::nullopt;
        }))
      return a;
    return reading(m, "relatórios de gestão", [&]() -> std::optional<Achado> {
      const auto facts = months_.facts(m);
      (void)gestao::origens(book_, *facts);
      (void)gestao::pendencias(book_, *facts);
      if (m > "1900-01") (void)gestao::comparativo(book_, m, months_);
      // The shortest series the page asks for: every month's facts go through its arithmetic.
      if (m >= "1900-03") (void)gestao::evolucao(book_, m, 3, months_);
      (void)gestao::lembretes(book_, c_, *facts, std::nullopt, today_);
      (void)gestao::calendario(c_, facts->month, facts->employees, today_);
      (void)gestao::periodos(c_, facts->employees, today_);
      return std::nullopt;
    });
  }

  // The plan list, each advance's view, and each freelancer's calendar of every month with days.
  std::optional<Achado> others() {
    if (auto a = reading("", "programações e vales", [&]() -> std::optional<Achado> {
          for (const Json& plan : book_.plans())
            if (plan["kind"] == "installment") (void)book_.vale(plan["id"]);
          return std::nullopt;
        }))
      return a;
    auto days = c_.query(
        "SELECT DISTINCT d.employee_id, substr(d.work_date,1,7) FROM free_days d JOIN employees e ON "
        "e.id=d.employee_id WHERE e.contract='FREELANCER'");
    while (days.executeStep()) {
      const std::int64_t eid = days.getColumn(0).getInt64();
      const std::string m = days.getColumn(1).getString();
      if (auto a = reading(m, "calendário de diárias", [&]() -> std::optional<Achado> {
            (void)book_.calendar(eid, m);
            return std::nullopt;
          })) {
        a->pessoa = pessoa(c_, eid);
        return a;
      }
    }
    return std::nullopt;
  }

  std::recursive_mutex lock_;  // the staged file is this request's alone
  db::Connection c_;
  const std::vector<Json> catalogue_;
  const Payroll book_;
  const calendar::Date today_;
  const wallclock::TimePoint now_;
  Reads months_;
};

}  // namespace

std::optional<Achado> rehearse(const std::filesystem::path& file, wallclock::TimePoint now) {
  return Rehearsal(file, now).run();
}

}  // namespace server
