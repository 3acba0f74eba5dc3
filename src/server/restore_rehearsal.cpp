#include "server/restore_rehearsal.h"

#include <sqlite3.h>

#include <SQLiteCpp/Exception.h>

#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "gestao/gestao.h"
#include "payroll/validation.h"
#include "store/data_access.h"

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

// The months are read by this many threads at most, each a run of consecutive months: a restore
// is rare, and two cores already bring a five-year file well within the request's time.
constexpr unsigned WORKERS = 2;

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

/// What every reader of the staged file shares: the file, its catalogue, one book, the clock.
struct File {
  std::filesystem::path path;
  std::vector<Json> catalogue;
  std::recursive_mutex lock;  // the staged file is this request's alone
  Payroll book;
  wallclock::TimePoint now;
  calendar::Date today;

  File(const std::filesystem::path& p, std::vector<Json> rubrics, wallclock::TimePoint at)
      : path(p),
        catalogue(std::move(rubrics)),
        book(p, catalogue, lock),
        now(at),
        today(wallclock::date_of_wall(wallclock::local_wall(at))) {}
};

/// The month-state reads of one run of months, on a connection of its own: each month's state
/// is read once, and its facts serve the reports of that month and of the months after it.
class MonthReads : public gestao::Months {
 public:
  explicit MonthReads(const File& f) : f_(f), c_(f.path, std::chrono::seconds(10)) {}

  /// The first refusal among `months`, in their order.
  std::optional<Achado> run(const std::vector<std::string>& months) {
    for (const std::string& m : months)
      if (auto a = month(m)) return a;
    return std::nullopt;
  }

 protected:
  std::shared_ptr<const gestao::MonthFacts> read(const std::string& m) override {
    auto fed = fed_.find(m);
    if (fed != fed_.end()) return fed->second;
    return std::make_shared<const gestao::MonthFacts>(gestao::MonthFacts::from_state(f_.book.get_state(m)));
  }

 private:
  std::optional<Achado> month(const std::string& m) {
    Json state;
    if (auto a = reading(m, "estado do mês", [&]() -> std::optional<Achado> {
          // As the reports and the receipts read it; an open month also as the page is served
          // it, by its own writer (a closed month is served from the same snapshot read).
          state = f_.book.get_state(m);
          fed_[m] = std::make_shared<const gestao::MonthFacts>(gestao::MonthFacts::from_state(state));
          if (json_util::is_true(json_util::get(state, "closed"))) return snapshot_refusal(state, m);
          std::string text;
          f_.book.write_state(c_, m, text, Json{{"has_logo", false}});
          return std::nullopt;
        }))
      return a;
    if (auto a = reading(m, "relatório do mês", [&]() -> std::optional<Achado> {
          (void)f_.book.report(m, state);
          return std::nullopt;
        }))
      return a;
    return reading(m, "relatórios de gestão", [&]() -> std::optional<Achado> {
      const auto facts = this->facts(m);
      (void)gestao::origens(f_.book, *facts);
      (void)gestao::pendencias(f_.book, *facts);
      if (m > "1900-01") (void)gestao::comparativo(f_.book, m, *this);
      // The shortest series the page asks for: every month's facts go through its arithmetic.
      if (m >= "1900-03") (void)gestao::evolucao(f_.book, m, 3, *this);
      (void)gestao::lembretes(f_.book, c_, *facts, std::nullopt, f_.today);
      (void)gestao::calendario(c_, facts->month, facts->employees, f_.today);
      (void)gestao::periodos(c_, facts->employees, f_.today);
      return std::nullopt;
    });
  }

  const File& f_;
  db::Connection c_;
  std::map<std::string, std::shared_ptr<const gestao::MonthFacts>> fed_;
};

std::vector<std::string> months_of(db::Connection& c, wallclock::TimePoint now) {
  std::set<std::string> out;
  auto rows = c.query(MONTHS);
  while (rows.executeStep())
    if (rows.getColumn(0).getType() == SQLITE_TEXT && payroll::is_month(rows.getColumn(0).getString()))
      out.insert(rows.getColumn(0).getString());
  out.insert(wallclock::format_local(now, "%Y-%m"));
  return {out.begin(), out.end()};
}

/// Runs `part(k, of)` for k of 0 … `of`-1 on `of` threads (the calling one included), `of` being
/// at most WORKERS and `items`; the refusal of the lowest k that has one, so that the answer
/// does not depend on which thread ends first. An exception of any part is raised here.
template <class Part>
std::optional<Achado> in_parallel(std::size_t items, Part&& part) {
  const std::size_t of =
      std::clamp<std::size_t>(std::min<std::size_t>(WORKERS, std::thread::hardware_concurrency()), 1,
                              std::max<std::size_t>(items, 1));
  std::vector<std::optional<Achado>> found(of);
  std::vector<std::exception_ptr> failed(of);
  const auto work = [&](std::size_t k) {
    try {
      found[k] = part(k, of);
    } catch (...) {
      failed[k] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> threads;
    for (std::size_t k = 1; k < of; ++k) threads.emplace_back(work, k);
    work(0);
  }
  for (std::size_t k = 0; k < of; ++k) {
    if (failed[k]) std::rethrow_exception(failed[k]);
    if (found[k]) return found[k];
  }
  return std::nullopt;
}

/// The `k`th of `of` runs of `items`, consecutive ones together.
template <class T>
std::vector<T> run_of(const std::vector<T>& items, std::size_t k, std::size_t of) {
  return {items.begin() + static_cast<std::ptrdiff_t>(k * items.size() / of),
          items.begin() + static_cast<std::ptrdiff_t>((k + 1) * items.size() / of)};
}

std::optional<Achado> months_refusal(const File& f, const std::vector<std::string>& months) {
  return in_parallel(months.size(), [&](std::size_t k, std::size_t of) {
    return MonthReads(f).run(run_of(months, k, of));
  });
}

// The plan list, each advance's view, and each freelancer's calendar of every month with days.
std::optional<Achado> others_refusal(const File& f, db::Connection& c) {
  std::vector<Json> advances;
  if (auto a = reading("", "programações", [&]() -> std::optional<Achado> {
        for (const Json& plan : f.book.plans())
          if (plan["kind"] == "installment") advances.push_back(plan["id"]);
        return std::nullopt;
      }))
    return a;
  if (auto a = in_parallel(advances.size(), [&](std::size_t k, std::size_t of) -> std::optional<Achado> {
        for (const Json& id : run_of(advances, k, of))
          if (auto found = reading("", "vales", [&]() -> std::optional<Achado> {
                (void)f.book.vale(id);
                return std::nullopt;
              }))
            return found;
        return std::nullopt;
      }))
    return a;
  std::vector<std::pair<std::int64_t, std::string>> calendars;
  auto days = c.query(
      "SELECT DISTINCT d.employee_id, substr(d.work_date,1,7) FROM free_days d JOIN employees e ON "
      "e.id=d.employee_id WHERE e.contract='FREELANCER'");
  while (days.executeStep()) calendars.emplace_back(days.getColumn(0).getInt64(), days.getColumn(1).getString());
  return in_parallel(calendars.size(), [&](std::size_t k, std::size_t of) -> std::optional<Achado> {
    for (const auto& [eid, m] : run_of(calendars, k, of)) {
      if (auto found = reading(m, "calendário de diárias", [&]() -> std::optional<Achado> {
            (void)f.book.calendar(eid, m);
            return std::nullopt;
          })) {
        db::Connection own(f.path, std::chrono::seconds(10));  // this thread's, to name the person
        found->pessoa = pessoa(own, eid);
        return found;
      }
    }
    return std::nullopt;
  });
}

}  // namespace

std::optional<Achado> rehearse(const std::filesystem::path& file, wallclock::TimePoint now) {
  db::Connection c(file, std::chrono::seconds(10));
  const File f(file, rubricas(c), now);
  if (auto a = rows_refusal(c, f.catalogue, now)) return a;
  if (auto a = months_refusal(f, months_of(c, now))) return a;
  return others_refusal(f, c);
}

}  // namespace server
