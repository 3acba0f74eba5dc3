#pragma once
// A generated payroll database of realistic shape for the benchmarks: CLT staff and
// freelancers in sectors, two years of monthly values, recurring plans (some cancelled) and
// installment advances with their items (some moved to other months), vacations across months,
// absences, terminations, debts beyond the month's pay, carried balances, imports, and the
// oldest months closed on request. Header-only, so that every benchmark program (and the tests
// that compare the reports' paths over such stores) can include it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>

#include "common/calendar.h"
#include "common/sqlite.h"
#include "payroll/payroll.h"
#include "payroll/validation.h"
#include "server/state.h"
#include "store/rubricas_padrao.h"
#include "store/schema.h"

namespace benchdata {

struct Options {
  int employees = 1000;
  std::string latest = "2025-06";  // the newest month with values
  int months = 24;                 // months of history, the latest included
  int closed = 0;                  // how many of the oldest months are closed, oldest first
};

namespace detail {

// Prepared statements kept per SQL text, so that a generator inserts without re-preparing.
class Inserter {
 public:
  explicit Inserter(db::Connection& c) : c_(c) {}
  std::int64_t operator()(const std::string& sql, db::Params params) {
    auto& stmt = statements_[sql];
    if (!stmt) stmt = std::make_unique<SQLite::Statement>(c_.raw(), sql);
    int index = 1;
    for (const db::Param& p : params) p.bind(*stmt, index++);
    stmt->exec();
    stmt->reset();
    return c_.last_insert_id();
  }

 private:
  db::Connection& c_;
  std::map<std::string, std::unique_ptr<SQLite::Statement>> statements_;
};

inline std::string day(const std::string& month, int d) { return fmt::format("{}-{:02d}", month, d); }

}  // namespace detail

/// Creates the schema in `path` (a file that does not exist yet) and fills it.
inline void generate(const std::filesystem::path& path, const Options& o) {
  static const char* const first_names[] = {"Ana",   "bruno", "Carla", "Davi",  "Élida", "Fábio", "Gustavo",
                                            "Helena", "Ícaro", "Joana", "Kauã",  "luana", "Márcio", "Nádia"};
  static const char* const surnames[] = {"Silva", "Souza", "Oliveira", "Álvares", "Pereira", "Lima", "Costa",
                                         "Ribeiro", "Almeida", "Nunes"};
  static const char* const sectors[] = {"Cozinha", "Salão", "Bar", "Caixa", "Estoque", "Limpeza", "Entrega", ""};
  const std::string stamp = "2025-06-30T10:00:00-03:00";
  const std::string first_month = payroll::next_month(o.latest, 1 - o.months);

  server::DB = path;
  server::init_schema();
  const Payroll book(path, server::RUBRICAS_PADRAO);
  std::vector<std::pair<std::int64_t, std::string>> cancelled;  // recurring plans cut from a month on
  db::Connection c(path, std::chrono::seconds(20));
  c.begin_immediate();
  detail::Inserter insert(c);
  insert("INSERT OR REPLACE INTO settings(key,value) VALUES(?,?)", {"ferias_base", "30"});
  insert("INSERT OR REPLACE INTO settings(key,value) VALUES(?,?)", {"company", "Empresa de Teste"});

  for (int i = 0; i < o.employees; ++i) {
    const bool freelancer = i % 7 == 3;
    const std::string name = fmt::format("{} {} {}", first_names[i % 14], surnames[(i / 14) % 10], i);
    const std::string hired = i % 60 == 31  ? ""
                              : i % 20 == 0 ? detail::day(payroll::next_month(first_month, i % o.months), 10)
                                            : "2020-03-01";
    const std::int64_t eid = insert(
        "INSERT INTO employees(reg,full_name,short_name,active,created_at,updated_at,sector,job_title,contract,"
        "daily_cents,hired_on,ferias_quitado_ate) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)",
        {std::to_string(1000 + i), name, first_names[i % 14], i % 50 == 7 ? 0 : 1, stamp, stamp, sectors[i % 8],
         "Cargo", freelancer ? "FREELANCER" : "CLT", freelancer ? 12000 : 0, hired,
         i % 10 == 2 ? "2022-02-28" : ""});

    // A recurring value for two in five, from the start of the history.
    std::int64_t recurring = 0;
    if (!freelancer && i % 5 < 2) {
      recurring = insert(
          "INSERT INTO plans(employee_id,rubric,kind,start_month,end_month,amount_cents,note,created_at) "
          "VALUES(?,?,'recurring',?,'',?,'',?)",
          {eid, i % 2 ? "aluguel" : "grat", first_month, 20000 + (i % 9) * 1000, stamp});
      if (i % 17 == 4) cancelled.emplace_back(recurring, payroll::next_month(o.latest, -(i % 5)));
    }

    for (int k = 0; k < o.months; ++k) {
      const std::string m = payroll::next_month(first_month, k);
      if (freelancer) {
        // Now and then a month without days.
        if ((i + k) % 9 != 4)
          for (int d = 1 + i % 3; d <= 28; d += 3) insert(
              "INSERT INTO free_days(employee_id,work_date,cents,updated_at) VALUES(?,?,?,?)",
              {eid, detail::day(m, d), 12000, stamp});
        continue;
      }
      // Now and then a month whose salary was not imported.
      if (i % 23 != 6 || k % 6 != 5)
        insert("INSERT INTO entries(employee_id,competence,rubric,cents,source,updated_at) VALUES(?,?,?,?,?,?)",
               {eid, m, "salary", 150000 + (i % 100) * 500, "pdf", stamp});
      if ((i + k) % 3 == 0)
        insert("INSERT INTO entries(employee_id,competence,rubric,cents,source,updated_at) VALUES(?,?,?,?,?,?)",
               {eid, m, "comp_mes", 4000 + (i % 13) * 250, "compras", stamp});
      if ((i + k) % 5 == 0)
        insert("INSERT INTO entries(employee_id,competence,rubric,cents,source,updated_at) VALUES(?,?,?,?,?,?)",
               {eid, m, "vale", 10000, "manual", stamp});
      // A debt beyond the month's pay now and then: a negative net, carried on when closed.
      if (i % 25 == 9 && k % 4 == 1)
        insert("INSERT INTO entries(employee_id,competence,rubric,cents,source,updated_at) VALUES(?,?,?,?,?,?)",
               {eid, m, "other1", 400000, "manual", stamp});
      if (recurring)
        insert(
            "INSERT INTO scheduled_items(plan_id,competence,cents,updated_at,comp_original) VALUES(?,?,?,?,?)",
            {recurring, m, 20000 + (i % 9) * 1000, stamp, m});
      // An installment advance every six months, in three parts.
      if ((i + k) % 6 == 0) {
        const std::string end = payroll::next_month(m, 2);
        std::int64_t advance = insert(
            "INSERT INTO plans(employee_id,rubric,kind,start_month,end_month,amount_cents,total_cents,installments,"
            "note,created_at) VALUES(?,'vale','installment',?,?,10000,30000,3,'',?)",
            {eid, m, end, stamp});
        std::int64_t parts[3] = {};
        for (int n = 0; n < 3; ++n) {
          const std::string when = payroll::next_month(m, n);
          parts[n] = insert(
              "INSERT INTO scheduled_items(plan_id,competence,cents,installment_no,installment_total,updated_at,"
              "comp_original) VALUES(?,?,10000,?,3,?,?)",
              {advance, when, n + 1, stamp, when});
        }
        // Some installments postponed, some partly anticipated, as operating an advance moves them.
        if (i % 11 == 3) book._mover(c, parts[1], payroll::next_month(m, 3));
        if (i % 11 == 8) book._mover(c, parts[2], m, 4000);
      }
      // One vacation a year, paid in the month before it starts.
      if ((i + k) % 12 == 0 && k > 0) {
        const std::string paid = payroll::next_month(m, -1);
        insert(
            "INSERT INTO ferias(employee_id,inicio,fim,competencia,bruto_cents,desc_cents,obs,criado,ativo) "
            "VALUES(?,?,?,?,?,?,'',?,1)",
            {eid, detail::day(m, 5), calendar::add_days(detail::day(m, 5), 29), paid, k % 4 ? 200000 : 0, k % 4 ? 20000 : 0, stamp});
      }
    }

    if (i % 20 == 5)
      insert("INSERT INTO absences(employee_id,kind,start_date,end_date,note,created_at) VALUES(?,?,?,?,?,?)",
             {eid, "inss", detail::day(payroll::next_month(o.latest, -(i % 4)), 12), i % 40 == 5 ? "" : "2025-12-31",
              "", stamp});
    if (i % 30 == 11)
      insert("INSERT INTO absences(employee_id,kind,start_date,end_date,note,created_at) VALUES(?,?,?,?,?,?)",
             {eid, "vacation", detail::day(o.latest, 2), detail::day(o.latest, 20), "", stamp});
    if (!freelancer && (i % 45 == 13 || i % 45 == 28)) {
      // Terminated in the latest month, some with a worked notice running from the month before,
      // some without the amounts typed yet.
      const bool notice = i % 90 == 13;
      const std::string data = detail::day(o.latest, 15);
      insert(
          "INSERT INTO desligamentos(employee_id,tipo,aviso_inicio,aviso_fim,data,motivo,criado,ativo) "
          "VALUES(?,?,?,?,?,'',?,1)",
          {eid, notice ? "aviso_trabalhado" : "sem_justa_causa",
           notice ? detail::day(payroll::next_month(o.latest, -1), 16) : "", notice ? data : "", data, stamp});
      c.run("UPDATE employees SET terminated_on=? WHERE id=?", {data, eid});
      if (i % 2)
        insert(
            "INSERT INTO rescisoes(employee_id,competence,verbas_cents,fgts_cents,nota,updated_at) VALUES(?,?,?,?,'',?)",
            {eid, o.latest, 350000, 40000, stamp});
    }
    if (!freelancer && i % 50 == 17)
      insert("INSERT INTO saldos_negativos(employee_id,origem,destino,cents,criado) VALUES(?,?,?,?,?)",
             {eid, payroll::next_month(o.latest, -1), o.latest, 2500, stamp});
  }
  for (int k = 0; k < o.months; ++k)
    insert(
        "INSERT INTO imports(created_at,competence,filename,digest,rows_found,rows_applied,sum_cents,pdf_total_cents,"
        "stored_pdf) VALUES(?,?,?,?,?,?,?,?,?)",
        {stamp, payroll::next_month(first_month, k), "resumo.pdf", "abc", o.employees, o.employees, 100, nullptr, ""});
  c.commit();

  for (const auto& [plan, from] : cancelled) book.cancel_plan(Json{{"plan_id", plan}, {"from_month", from}});
  // Closed as the program closes: prepared, frozen, negatives carried into the next month. The
  // copy each closing takes first is not kept.
  for (int k = 0; k < o.closed && k < o.months; ++k) {
    book.close(payroll::next_month(first_month, k));
    std::error_code ignored;
    std::filesystem::remove_all(path.parent_path() / "backups", ignored);
  }
}

/// The database of `employees` employees, generated once per process in a temporary folder
/// that is removed when the process ends.
inline const std::filesystem::path& database(int employees, const Options& base = {}) {
  struct Store {
    std::map<int, std::filesystem::path> files;
    ~Store() {
      std::error_code ignored;
      for (const auto& [n, file] : files) std::filesystem::remove_all(file.parent_path(), ignored);
    }
  };
  static Store made;
  auto found = made.files.find(employees);
  if (found != made.files.end()) return found->second;
  namespace fs = std::filesystem;
  fs::path folder = fs::temp_directory_path() / fmt::format("kavu_bench_{}_{}", ::getpid(), employees);
  fs::remove_all(folder);
  fs::create_directories(folder);
  Options o = base;
  o.employees = employees;
  generate(folder / "kavu.sqlite3", o);
  return made.files.emplace(employees, folder / "kavu.sqlite3").first->second;
}

}  // namespace benchdata
