// The management block of the GET chain: the panel's reports and the employee sheet. The block
// fixes the month and the payroll book first, then tries its own routes; the reports themselves
// are the management module's, the sheet's history is composed here.
#include <algorithm>
#include <array>
#include <string>

#include "common/clock.h"
#include "common/errors.h"
#include "gestao/gestao.h"
#include "payroll/month_support.h"
#include "payroll/open_month.h"
#include "payroll/rows.h"
#include "payroll/validation.h"
#include "server/backups.h"
#include "server/closed_months.h"
#include "server/http/get_views.h"
#include "server/names.h"
#include "server/state_cache.h"
#include "store/data_access.h"

namespace web {

namespace {

constexpr std::string_view GESTAO = "/api/gestao/";
constexpr std::string_view FICHA = "/api/funcionario/ficha";

/// Months of the evolution series: 12 unless asked, held within 3 to 24.
constexpr std::int64_t EVOLUTION_DEFAULT = 12;
constexpr std::int64_t EVOLUTION_MIN = 3;
constexpr std::int64_t EVOLUTION_MAX = 24;

/// Months of an employee's history on the sheet, ending with the chosen month.
constexpr std::int64_t HISTORY_MONTHS = 12;

Json with_items(Json list) {
  Json out = Json::object();
  out["items"] = std::move(list);
  return out;
}

/// What every route of the block shares: the checked month, today and one book.
struct Block {
  std::string month;
  calendar::Date today;
  Payroll pr;
};

/// The month states one request reads, each month once, on the request's connection: a closed
/// month's facts as the program keeps them, an open month's through the month payroll's own
/// reading, without its document being built.
class RequestMonths : public gestao::Months {
 public:
  RequestMonths(const Payroll& pr, db::Connection& c)
      : pr_(pr), c_(c), version_(server::state_cache().version(server::DB)) {}

  /// The state's month and its employee records alone: of an open month, only its employee
  /// rows are read.
  struct Roster {
    std::string month;
    std::vector<gestao::Employee> employees;
  };
  Roster roster(const std::string& m) {
    if (auto closed = server::closed_months().find(c_, m, version_)) return {closed->month, closed->employees};
    payroll::OpenMonth open(pr_.rubrics, m);
    payroll::read_open_employees(open, c_);
    return {m, gestao::open_employees(open)};
  }

  /// The facts of month `m` when it is closed; nullptr when it is open.
  std::shared_ptr<const gestao::MonthFacts> closed(const std::string& m) {
    return server::closed_months().find(c_, m, version_);
  }

 private:
  std::shared_ptr<const gestao::MonthFacts> read(const std::string& m) override {
    if (auto facts = server::closed_months().find(c_, m, version_)) return facts;
    payroll::OpenMonth open(pr_.rubrics, m);
    payroll::read_open_month(open, pr_, c_);
    return std::make_shared<const gestao::MonthFacts>(gestao::MonthFacts::from_open(open));
  }

  const Payroll& pr_;
  db::Connection& c_;
  const std::optional<server::DataVersion> version_;
};

Json painel(const Block& b, const Query&) {
  return b.pr.db(false, [&](db::Connection& c) {
    RequestMonths months(b.pr, c);
    const std::shared_ptr<const gestao::MonthFacts> state = months.facts(b.month);
    Json out = Json::object();
    out["origens"] = gestao::origens(b.pr, *state);
    out["pendencias"] = gestao::pendencias(b.pr, *state);
    out["comparativo"] = gestao::comparativo(b.pr, b.month, months);
    return out;
  });
}

Json evolucao(const Block& b, const Query& query) {
  std::int64_t n = whole_number(first(query, "n").value_or("12")).value_or(EVOLUTION_DEFAULT);
  return b.pr.db(false, [&](db::Connection& c) {
    RequestMonths months(b.pr, c);
    return gestao::evolucao(b.pr, b.month, std::clamp(n, EVOLUTION_MIN, EVOLUTION_MAX), months);
  });
}

/// The employee's history line of one month, from the month's totals that are the employee's,
/// or null when there are none. Credits are the totals under credit rubrics; the rest of the net
/// is debits.
struct HistoryLine {
  bool found = false;
  std::int64_t credits = 0, net = 0;

  void add(const Payroll& pr, const std::string& rubric, std::int64_t cents) {
    found = true;
    const bool credit = payroll::is_credit(pr.kinds, rubric);
    if (credit) credits += cents;
    net += credit ? cents : -cents;
  }
  Json line(const std::string& month, bool closed) const {
    if (!found) return nullptr;
    Json out = payroll::object_with_room(5);
    payroll::append(out, "month", month);
    payroll::append(out, "credits", credits);
    payroll::append(out, "debits", credits - net);
    payroll::append(out, "net", net);
    payroll::append(out, "fechada", closed);
    return out;
  }
};

// The twelve months are walked here rather than through the evolution series: a month the
// series would mark empty (no totals, not closed) has no line for anyone anyway. A closed month
// gives the employee's totals from its kept facts; an open one is read for the employee alone,
// whose part of it is what the whole month gives for the employee.
Json ficha(const Block& b, const Query& query) {
  const auto eid = whole_number(first(query, "employee_id").value_or("0"));
  if (!eid) throw HttpError(400, "Funcionário inválido.");

  const std::string oldest = payroll::next_month(b.month, -(HISTORY_MONTHS - 1));
  return b.pr.db(false, [&](db::Connection& c) {
    RequestMonths months(b.pr, c);
    const payroll::OnePerson person = payroll::OnePerson::read(c, *eid);
    Json historico = Json::array();
    std::vector<gestao::Employee> records;  // the employee's in the chosen month, the last one read
    for (std::int64_t i = 0; i < HISTORY_MONTHS; ++i) {
      const std::string month = payroll::next_month(oldest, i);
      HistoryLine line;
      Json added;
      if (auto closed = months.closed(month)) {
        for (const gestao::MonthFacts::Total& t : closed->entries)
          if (t.employee_id == *eid) line.add(b.pr, closed->rubrics[t.rubric], t.cents);
        added = line.line(month, closed->closed);
        records.clear();
        for (const gestao::Employee& e : closed->employees)
          if (e.key == *eid) records.push_back(e);
      } else {
        payroll::OpenMonth open(b.pr.rubrics, month);
        payroll::read_open_month(open, b.pr, c, person);
        for (const payroll::Total& t : open.totals)
          if (t.employee_id.as_int() == *eid) line.add(b.pr, std::string(t.rubric.as_text()), t.cents);
        added = line.line(month, false);
        records = gestao::open_employees(open);
      }
      if (!added.is_null()) historico.push_back(std::move(added));
    }

    Json sheet = payroll::object_with_room(5);
    payroll::append(sheet, "historico", std::move(historico));
    Json periodos = nullptr;
    for (Json& p : gestao::periodos(c, records, b.today)) {
      if (payroll::row_int(p, "employee_id") == *eid) {
        periodos = std::move(p);
        break;
      }
    }
    payroll::append(sheet, "periodos", std::move(periodos));
    payroll::append(sheet, "ferias",
                    c.rows("SELECT id, employee_id, inicio, fim, competencia, bruto_cents, desc_cents, obs, criado, "
                           "ativo FROM ferias WHERE employee_id=? AND ativo=1 ORDER BY inicio DESC, id DESC",
                           {*eid}));
    payroll::append(sheet, "ausencias",
                    c.rows("SELECT id, employee_id, kind, start_date, end_date, note, created_at FROM absences "
                           "WHERE employee_id=? ORDER BY start_date DESC, id DESC",
                           {*eid}));
    payroll::append(sheet, "planos", b.pr.plans(c, *eid));
    return sheet;
  });
}

Json lembretes(const Block& b, const Query&) {
  return b.pr.db(false, [&](db::Connection& c) {
    RequestMonths months(b.pr, c);
    const auto state = months.facts(b.month);
    return with_items(gestao::lembretes(b.pr, c, *state, server::ultimo_backup_data(), b.today));
  });
}

// The calendar and the vacation periods read only the month's employee records.
Json calendario(const Block& b, const Query&) {
  return b.pr.db(false, [&](db::Connection& c) {
    const auto roster = RequestMonths(b.pr, c).roster(b.month);
    return gestao::calendario(c, roster.month, roster.employees, b.today);
  });
}

Json periodos(const Block& b, const Query&) {
  return b.pr.db(false, [&](db::Connection& c) {
    return with_items(gestao::periodos(c, RequestMonths(b.pr, c).roster(b.month).employees, b.today));
  });
}

struct ManagementEntry {
  std::string_view path;
  Json (*run)(const Block&, const Query&);
};

// In the order the block tests them, after its month check.
constexpr std::array MANAGEMENT_ROUTES = {
    ManagementEntry{"/api/gestao/lembretes", lembretes},
    ManagementEntry{"/api/gestao/calendario", calendario},
    ManagementEntry{"/api/gestao/periodos", periodos},
    ManagementEntry{"/api/gestao/painel", painel},
    ManagementEntry{"/api/gestao/evolucao", evolucao},
    ManagementEntry{FICHA, ficha},
};

}  // namespace

std::vector<std::string_view> management_paths() {
  std::vector<std::string_view> paths;
  for (const ManagementEntry& route : MANAGEMENT_ROUTES) paths.push_back(route.path);
  return paths;
}

bool is_management_path(std::string_view path) { return path.starts_with(GESTAO) || path == FICHA; }

Json management_view(const std::string& path, const Query& query) {
  const auto now = wallclock::now();
  Block b{server::validate_month(first(query, "month").value_or(wallclock::format_local(now, "%Y-%m"))),
          wallclock::date_of_wall(wallclock::local_wall(now)), server::payroll()};

  for (const ManagementEntry& route : MANAGEMENT_ROUTES) {
    if (route.path == path) return route.run(b, query);
  }
  throw HttpError(404, "Rota não encontrada.");
}

}  // namespace web
