// The month state of the latest month against its floor: the same rows read with plain
// SELECTs and nothing computed. The state should stay within a small factor of the floor and
// grow linearly with the number of employees. Run from a Release build:
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release
//   build/release/bench_month_state
#include <benchmark/benchmark.h>

#include <iostream>
#include <map>

#include "common/json_text.h"
#include "generated_db.h"
#include "payroll/payroll.h"
#include "server/rubricas_padrao.h"

namespace {

const benchdata::Options OPTIONS;

// Steps through every row, touching every column's value.
std::int64_t drain(db::Connection& c, const std::string& sql, db::Params params = {}) {
  std::int64_t sink = 0;
  auto stmt = c.query(sql, params);
  while (stmt.executeStep()) {
    for (int i = 0; i < stmt.getColumnCount(); ++i) {
      SQLite::Column col = stmt.getColumn(i);
      if (col.isText())
        sink += col.getBytes() + (col.getText()[0] != 0);
      else
        sink += col.getInt64();
    }
  }
  return sink;
}

// The queries the month state of an open month runs, on one connection.
std::int64_t floor_read(const std::filesystem::path& path, const std::string& m) {
  db::Connection c(path, std::chrono::seconds(20));
  auto [start, end] = payroll::boundaries(m);
  std::int64_t sink = drain(c, "SELECT snapshot,closed_at FROM month_closures WHERE competence=?", {m});
  sink += drain(c,
                "SELECT e.*,d.tipo AS deslig_tipo,d.aviso_inicio,d.aviso_fim,d.data AS deslig_data,d.motivo AS "
                "deslig_motivo FROM employees e LEFT JOIN desligamentos d ON d.employee_id=e.id AND d.ativo=1 ORDER "
                "BY e.full_name COLLATE NOCASE");
  sink += drain(c, "SELECT * FROM absences ORDER BY start_date DESC");
  sink += drain(c, "SELECT employee_id,rubric,cents,source,updated_at FROM entries WHERE competence=?", {m});
  sink += drain(c,
                "SELECT i.*,p.employee_id,p.rubric,p.kind,p.note FROM scheduled_items i JOIN plans p ON "
                "p.id=i.plan_id WHERE i.competence=? ORDER BY i.plan_id",
                {m});
  sink += drain(c,
                "SELECT employee_id,COUNT(*) AS days,SUM(cents) AS cents FROM free_days WHERE work_date BETWEEN ? AND "
                "? GROUP BY employee_id",
                {start, end});
  sink += drain(c, "SELECT * FROM rescisoes WHERE competence=?", {m});
  sink += drain(c, "SELECT * FROM saldos_negativos WHERE destino=?", {m});
  sink += drain(c, "SELECT value FROM settings WHERE key=?", {"ferias_base"});
  // The vacations, then the plans and items of their employees over the months they walk.
  std::string ids = "[";
  std::string first = m, last = m;
  auto vacations =
      c.query("SELECT * FROM ferias WHERE ativo=1 AND (competencia<=? AND fim>=?) ORDER BY inicio", {m, start});
  while (vacations.executeStep()) {
    for (int i = 0; i < vacations.getColumnCount(); ++i) sink += vacations.getColumn(i).getBytes();
    ids += (ids.size() > 1 ? ", " : "") + vacations.getColumn("employee_id").getString();
    first = std::min({first, vacations.getColumn("competencia").getString(),
                      vacations.getColumn("inicio").getString().substr(0, 7)});
    last = std::max(last, vacations.getColumn("fim").getString().substr(0, 7));
  }
  ids += "]";
  sink += drain(c,
                "SELECT id,employee_id,rubric,kind,start_month,end_month,amount_cents,cancelled_from FROM plans WHERE "
                "employee_id IN (SELECT value FROM json_each(?)) AND start_month<=? AND (end_month='' OR "
                "end_month>=?) ORDER BY id",
                {ids, last, first});
  sink += drain(c,
                "SELECT i.plan_id,i.competence,i.cents,i.installment_no,i.installment_total,i.state FROM "
                "scheduled_items i JOIN plans p ON p.id=i.plan_id WHERE i.competence BETWEEN ? AND ? AND "
                "p.employee_id IN (SELECT value FROM json_each(?)) ORDER BY i.plan_id,i.competence,i.installment_no",
                {first, last, ids});
  sink += drain(c, "SELECT key,value FROM settings");
  sink += drain(c,
                "SELECT id,created_at,competence,filename,rows_found,rows_applied,sum_cents,pdf_total_cents FROM "
                "imports WHERE competence=? ORDER BY id DESC LIMIT 8",
                {m});
  return sink;
}

void BM_get_state(benchmark::State& state) {
  const auto& path = benchdata::database(static_cast<int>(state.range(0)), OPTIONS);
  Payroll book(path, server::RUBRICAS_PADRAO);
  std::size_t components = 0, vacations = 0, items = 0;
  for (auto _ : state) {
    Json doc = book.get_state(OPTIONS.latest);
    components = doc["components"].size();
    vacations = doc["ferias"].size();
    items = doc["scheduled_items"].size();
    benchmark::DoNotOptimize(doc);
  }
  state.counters["components"] = static_cast<double>(components);
  state.counters["vacations"] = static_cast<double>(vacations);
  state.counters["items"] = static_cast<double>(items);
}

void BM_floor(benchmark::State& state) {
  const auto& path = benchdata::database(static_cast<int>(state.range(0)), OPTIONS);
  for (auto _ : state) benchmark::DoNotOptimize(floor_read(path, OPTIONS.latest));
}

// The served document is written as text on every request: the writer's share of a reply.
void BM_state_text(benchmark::State& state) {
  const auto& path = benchdata::database(static_cast<int>(state.range(0)), OPTIONS);
  Json doc = Payroll(path, server::RUBRICAS_PADRAO).get_state(OPTIONS.latest);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = json_text::dumps(doc);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_state_text)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_get_state)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Prints, after the usual table, the month state's time over the floor's for each size.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the median stands for the size; otherwise the single run does.
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      std::string name = run.run_name.str();
      auto slash = name.find('/');
      times_[name.substr(slash + 1)][name.substr(0, slash)] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::cout << "\nemployees  get_state(ms)  floor(ms)  ratio  get_state per employee(us)\n";
    for (const auto& [n, t] : times_) {
      auto state = t.find("BM_get_state"), floor = t.find("BM_floor");
      if (state == t.end() || floor == t.end()) continue;
      std::cout << fmt::format("{:>9}  {:>13.2f}  {:>9.2f}  {:>5.2f}  {:>27.2f}\n", n, state->second, floor->second,
                               state->second / floor->second, state->second * 1000 / std::stod(n));
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
