// The reminders: a short to-do list, most urgent first. Every date is judged on today, not
// on the month on screen, which supplies only its employee records and its checklist.
#include <algorithm>
#include <array>

#include "gestao/gestao.h"
#include "gestao/support.h"
#include "payroll/validation.h"

namespace gestao {

namespace {

/// Notice ends and returns from vacation are announced this many days ahead (today included).
constexpr std::int64_t DIAS_AVISO = 7;
/// The previous month is expected closed from this day of the month on.
constexpr int DIA_FECHAMENTO = 10;
/// A backup this many calendar days old, or older, is no longer recent.
constexpr std::int64_t DIAS_BACKUP = 2;

/// The priorities in order of weight; the list is sorted by it.
enum Prioridade : std::size_t { ALTA, MEDIA, INFO };
constexpr std::array<std::string_view, 3> PRIORIDADES{"alta", "media", "info"};

struct Reminder {
  Prioridade prioridade;
  std::string texto;
  std::string_view acao;
};

bool within_days(const calendar::Date& hoje, const calendar::Date& d) {
  const std::int64_t n = days_from(hoje, d);
  return n >= 0 && n <= DIAS_AVISO;
}

void vacation_reminders(std::vector<Reminder>& out, const Json& periods, const ShortNames& name) {
  for (const Json& item : periods) {
    const std::string_view who = name(row_int(item, "employee_id"));
    std::int64_t overdue = 0;
    const Json* due_soon = nullptr;
    for (const Json& p : row_list(item, "periodos")) {
      const std::string_view s = row_text(p, "situacao");
      if (s == "vencido") ++overdue;
      if (s == "vencendo" && !due_soon) due_soon = &p;  // the oldest is named
    }
    if (overdue > 0) {
      out.push_back({ALTA,
                     "Férias VENCIDAS de " + std::string(who) + ": " + std::to_string(overdue) +
                         " período(s). Se já tirou antes do KAVU, informe em Férias → Controle de férias.",
                     "ferias"});
    } else if (due_soon) {
      out.push_back({MEDIA,
                     "Férias de " + std::string(who) + " vencem em " + std::to_string(row_int(*due_soon, "dias_para_vencer")) +
                         " dias (" + day_month_year(stored_date(row_text(*due_soon, "concessivo_fim"))) + ").",
                     "ferias"});
    }
  }
}

// The month before today's when it was left open with records in it, once the tenth has come.
std::optional<std::string> open_previous_month(db::Connection& c, const calendar::Date& hoje) {
  if (hoje.day < DIA_FECHAMENTO) return std::nullopt;
  std::string previous = payroll::next_month(calendar::format(hoje).substr(0, 7), -1);
  if (c.int_value("SELECT 1 FROM month_closures WHERE competence=?", {previous})) return std::nullopt;
  if (!c.int_value("SELECT 1 FROM entries WHERE competence=? LIMIT 1", {previous})) return std::nullopt;
  return previous;
}

}  // namespace

Json lembretes(const Payroll& pr, db::Connection& c, const MonthFacts& month,
               const std::optional<calendar::Date>& ultimo_backup, calendar::Date hoje) {
  const std::vector<Employee>& employees = month.employees;
  const ShortNames name(employees);
  std::vector<Reminder> out;

  const Json periods = periodos(c, employees, hoje);
  vacation_reminders(out, periods, name);

  const auto sem_admissao = std::count_if(periods.begin(), periods.end(), [](const Json& item) {
    return json_util::is_true(json_util::get(item, "sem_admissao"));
  });
  if (sem_admissao != 0)
    out.push_back({INFO,
                   std::to_string(sem_admissao) +
                       " funcionário(s) CLT sem data de admissão: o controle de férias vencendo precisa dessa data.",
                   "employees"});

  for (const Employee& e : employees) {
    if (e.aviso_fim.empty()) continue;
    const calendar::Date fim = stored_date(e.aviso_fim);
    if (within_days(hoje, fim))
      out.push_back({MEDIA,
                     "Aviso prévio de " + e.short_name + " termina em " +
                         std::to_string(days_from(hoje, fim)) + " dia(s).",
                     "rescisoes"});
  }

  auto vacations = c.query("SELECT employee_id,fim FROM ferias WHERE ativo=1 ORDER BY id");
  while (vacations.executeStep()) {
    const calendar::Date retorno = plus_days(stored_date(vacations.getColumn(1).getString()), 1);
    if (!within_days(hoje, retorno)) continue;
    out.push_back({INFO,
                   std::string(name(vacations.getColumn(0).getInt64())) + " volta de férias em " +
                       day_month(retorno) + ".",
                   "ferias"});
  }

  if (auto previous = open_previous_month(c, hoje))
    out.push_back({MEDIA, "A competência " + payroll::month_label(*previous) + " ainda está aberta. Confira e feche.",
                   "monthsheet"});

  const std::int64_t alta = row_int(pendencias(pr, month), "alta");
  if (alta != 0)
    out.push_back({MEDIA,
                   std::to_string(alta) + " pendência(s) importante(s) na competência " +
                       payroll::month_label(month.month) + " antes de fechar.",
                   "monthsheet"});

  if (!ultimo_backup || days_from(*ultimo_backup, hoje) >= DIAS_BACKUP)
    out.push_back({MEDIA, "Nenhum backup automático recente. Confira em Configurações → Backup.", "settings"});

  std::stable_sort(out.begin(), out.end(),
                   [](const Reminder& a, const Reminder& b) { return a.prioridade < b.prioridade; });
  Json list = Json::array();
  for (Reminder& r : out) {
    Json item = object_with_room(3);
    append(item, "prioridade", std::string(PRIORIDADES[r.prioridade]));
    append(item, "texto", std::move(r.texto));
    append(item, "acao", std::string(r.acao));
    list.push_back(std::move(item));
  }
  return list;
}

Json lembretes(const Payroll& pr, db::Connection& c, const Json& state,
               const std::optional<calendar::Date>& ultimo_backup, calendar::Date hoje) {
  return lembretes(pr, c, MonthFacts::from_state(state), ultimo_backup, hoje);
}

}  // namespace gestao
